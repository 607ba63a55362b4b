// The lists of 100,000 posts at work, through the real views on the headless host.
//
//   TypeQuery    types queries into the list's filter letter by letter (clearing the field
//                between them); each iteration is one keystroke, timed from reaching the
//                program to its patches applied in the page's copy of the tree. A keystroke
//                should fit in a frame: the 95th percentile is reported against 16 ms.
//   ChangePosts  saves an edited post, publishes a queued one and deletes one, in turn; each
//                iteration is one click, timed until the lists show the change, the file
//                work included. The 95th percentile is reported against 50 ms.
//
// Counters: p50_ms, p95_ms, max_ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor {
namespace {

constexpr int kPosts = 100'000;
constexpr double kChangeMs = 50.0;
constexpr double kFrameMs = 16.0;

// Titles and descriptions with accents, so the folding takes its slow path on many posts.
constexpr std::string_view kWords[] = {"élève",     "budget", "café",   "roadmap", "Été",
                                       "lancement", "modèle", "équipe", "data",    "cœur"};

std::string word(int i) {
  return std::string(kWords[static_cast<std::size_t>(i) % std::size(kWords)]);
}

// A project of kPosts queued and published French posts, opened in the blog workspace; one
// for every benchmark of the run.
test::TestApp* open_project() {
  static std::unique_ptr<test::TestApp> opened;
  if (opened) return opened.get();
  auto app = std::make_unique<test::TestApp>();
  for (int i = 0; i < kPosts; ++i) {
    const std::string title = fmt::format("{} {} numéro {}", word(i), word(i / 7), i);
    const std::string description =
        fmt::format("À propos de {} et de {}", word(i / 3), word(i / 11));
    const bool queued = i % 4 != 0;
    app->write_file(fmt::format("content/fr/{}/post-{:05}.md", queued ? "queue" : "blog", i),
                    test::post_text({.title = title,
                                     .description = description,
                                     .status = queued ? "draft" : "published"}));
  }
  app->open_project();
  opened = std::move(app);
  return opened.get();
}

// The 50th and 95th percentiles and the maximum of `samples` as the benchmark's counters.
double report(benchmark::State& state, std::vector<double> samples, double percentile) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double fraction) {
    return samples[std::min(
        samples.size() - 1,
        static_cast<std::size_t>(fraction * static_cast<double>(samples.size())))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = samples.back();
  return at(percentile);
}

template <class F>
double milliseconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void TypeQuery(benchmark::State& state) {
  test::TestApp* app = open_project();
  constexpr std::string_view kQueries[] = {"eleve modele", "numero 42", "cafe", "zzz"};
  std::vector<double> samples;
  std::size_t query = 0;
  std::size_t typed = 0;
  for (auto _ : state) {
    const std::string_view q = kQueries[query];
    // The field takes the keystroke before the clock starts: finding it in the page's copy
    // is the test host's work, not the program's.
    app->input_queued(".list-filter", q.substr(0, typed + 1));
    const auto start = std::chrono::steady_clock::now();
    app->run_until_idle();
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (++typed == q.size()) {
      state.PauseTiming();
      app->input(".list-filter", "");
      typed = 0;
      query = (query + 1) % std::size(kQueries);
      state.ResumeTiming();
    }
  }
  app->input(".list-filter", "");
  const double p95 = report(state, std::move(samples), 0.95);
  fmt::print("filter keystroke over {} posts: p95 {:.2f} ms ({} the {:.0f} ms goal)\n", kPosts, p95,
             p95 < kFrameMs ? "within" : "OVER", kFrameMs);
}
BENCHMARK(TypeQuery)->Unit(benchmark::kMillisecond)->Iterations(200);

void ChangePosts(benchmark::State& state) {
  test::TestApp* app = open_project();
  std::vector<double> samples;
  int turn = 0;
  for (auto _ : state) {
    switch (turn++ % 3) {
      case 0: {
        state.PauseTiming();
        app->click(".post-item-title", 0);
        app->input(".md-editor", test::post_text({.title = fmt::format("Edited {}", turn)}));
        state.ResumeTiming();
        samples.push_back(milliseconds([&] { app->click(".btn-primary", "Save changes ●"); }));
        break;
      }
      case 1:
        samples.push_back(milliseconds([&] { app->click(".btn-publish", 0); }));
        break;
      default:
        samples.push_back(milliseconds([&] { app->click(".btn-delete", 0); }));
        break;
    }
  }
  const double p95 = report(state, std::move(samples), 0.95);
  fmt::print("lists updated after a save, publish or delete over {} posts: p95 {:.2f} ms ({} the "
             "{:.0f} ms goal)\n",
             kPosts, p95, p95 < kChangeMs ? "within" : "OVER", kChangeMs);
}
BENCHMARK(ChangePosts)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace quillmoor

BENCHMARK_MAIN();
