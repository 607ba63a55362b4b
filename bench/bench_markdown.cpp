// The preview's Markdown on a post of about 5,000 words, one keystroke at a time: the
// character typed lands in a paragraph in the middle of the post.
//
//   WholeRender  renders the whole body again, as a preview without blocks would.
//   BlockRender  renders through MarkdownBlocks, which parses only the block typed in.
//
// The time per iteration is the C++ side of one keystroke's preview; the page's side (the
// sanitizer and the layout of what changed) is in bench/preview_latency.sh.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "screens/markdown.h"

namespace quillmoor {
namespace {

// Sections of prose with the odd list, quote, code block and table.
std::string long_post() {
  static constexpr const char* kWords[] = {"writing", "reader",  "careful", "markdown", "preview",
                                           "garden",  "river",   "window",  "morning",  "quiet",
                                           "letter",  "pattern", "history", "*bright*", "`code`"};
  std::string text = "---\ntitle: \"Long\"\n---\n\n";
  int word = 0;
  for (int section = 1; word < 5000; ++section) {
    text += fmt::format("## Section {}\n\n", section);
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      for (int i = 0; i < 80; ++i, ++word) text += std::string(kWords[word % 15]) + " ";
      text += "\n\n";
    }
    if (section % 3 == 0) text += "- one item\n- another item\n- a third one\n\n";
    if (section % 4 == 0) text += "> A quoted line of some length.\n\n";
    if (section % 5 == 0) text += "```\nfor line in lines:\n    print(line)\n```\n\n";
    if (section % 6 == 0) text += "| Name | Value |\n| --- | --- |\n| a | 1 |\n\n";
  }
  return text;
}

template <class Render>
void type_into_the_middle(benchmark::State& state, Render render) {
  std::string text = long_post();
  std::size_t at = text.find("## Section 10");
  at = text.find("\n\n", text.find("\n\n", at) + 2);
  bool typed = false;
  for (auto _ : state) {
    // Typing and then erasing one character keeps the post the same size however long it runs.
    if (typed)
      text.erase(at, 1);
    else
      text.insert(at, 1, 'x');
    typed = !typed;
    benchmark::DoNotOptimize(render(text));
  }
}

void WholeRender(benchmark::State& state) {
  type_into_the_middle(state, [](const std::string& text) { return render_markdown(text); });
}

void BlockRender(benchmark::State& state) {
  MarkdownBlocks blocks;
  type_into_the_middle(state, [&](const std::string& text) { return blocks.render(text, {}, ""); });
}

BENCHMARK(WholeRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlockRender)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmoor

BENCHMARK_MAIN();
