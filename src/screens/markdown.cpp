#include "screens/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>

#include "state/front_matter.h"

namespace quillmoor {

namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct TextFree {
  void operator()(char* s) const { cmark_get_default_mem_allocator()->free(s); }
};

using ParserPtr = std::unique_ptr<cmark_parser, ParserFree>;
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;
using TextPtr = std::unique_ptr<char, TextFree>;

// Smart punctuation, footnotes and the other extensions stay off: a preview must show
// what the site generator will make of the same text.
constexpr int kOptions = CMARK_OPT_UNSAFE;
constexpr const char* kExtensions[] = {"table", "strikethrough"};

}  // namespace

std::string markdown_to_html(std::string_view markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  ParserPtr parser(cmark_parser_new(kOptions));
  if (!parser) return {};
  for (const char* name : kExtensions) {
    if (auto* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  NodePtr document(cmark_parser_finish(parser.get()));
  if (!document) return {};
  TextPtr html(cmark_render_html(document.get(), kOptions,
                                 cmark_parser_get_syntax_extensions(parser.get())));
  return html ? std::string(html.get()) : std::string{};
}

std::string render_markdown(std::string_view raw) {
  return markdown_to_html(split_front_matter(raw).second);
}

}  // namespace quillmoor
