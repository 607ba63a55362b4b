/*
 * Turns a post's Markdown into the HTML of its preview through a cmark-gfm syntax tree. Site tags
 * are swapped for placeholders before parsing, so the parser does not read them as Markdown, and
 * go back into the finished tree in a form that suits each kind of node. Images get their
 * addresses after that, and rendering comes last.
 */
#include "screens/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <set>
#include <vector>

#include "screens/site_tags.h"
#include "state/site/front_matter.h"

namespace quillmoor {

namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
// The rendered text comes from cmark's allocator, so it has to go back there and not to `delete`.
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

// Climbs all the ancestors, because text in an image's description can sit deeper, for instance
// inside emphasis.
bool inside_image(cmark_node* node) {
  for (cmark_node* up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
    if (cmark_node_get_type(up) == CMARK_NODE_IMAGE) return true;
  }
  return false;
}

// cmark's getters can return null, which std::string must not be built from.
std::string text_of(const char* text) {
  return text ? std::string(text) : std::string();
}

// Splits a prose text node at its placeholders: a tag becomes its chip, a marker nothing.
void place_chips(cmark_node* text, const std::vector<SiteTag>& tags) {
  const std::string literal = text_of(cmark_node_get_literal(text));
  // Text without a placeholder keeps its node untouched.
  if (!find_tag_placeholder(literal, 0, tags.size())) return;
  auto add = [&](cmark_node_type type, const std::string& content) {
    if (content.empty()) return;
    cmark_node* piece = cmark_node_new(type);
    cmark_node_set_literal(piece, content.c_str());
    // Each piece goes in before the old node, so the pieces end up in reading order and the old
    // node can be freed last.
    cmark_node_insert_before(text, piece);
  };
  std::size_t copied = 0;
  // `copied` is the end of what has been handled. For "Hi ", a tag and "!", the pieces are a text
  // node, a chip and, after the loop, the text "!".
  while (auto found = find_tag_placeholder(literal, copied, tags.size())) {
    add(CMARK_NODE_TEXT, literal.substr(copied, found->begin - copied));
    const SiteTag& tag = tags[found->tag];
    if (!tag.label.empty()) add(CMARK_NODE_HTML_INLINE, site_tag_chip(tag));
    copied = found->end;
  }
  add(CMARK_NODE_TEXT, literal.substr(copied));
  cmark_node_free(text);
}

// Whether a paragraph holds nothing but line breaks: all it held was markers.
bool is_blank_paragraph(cmark_node* paragraph) {
  for (cmark_node* child = cmark_node_first_child(paragraph); child;
       child = cmark_node_next(child)) {
    // Markers on lines of their own leave the soft breaks between them behind. A paragraph with no
    // children left counts as blank too.
    if (cmark_node_get_type(child) != CMARK_NODE_SOFTBREAK) return false;
  }
  return true;
}

// Puts the tags taken out before parsing back in: as chips in prose, as written in code,
// raw HTML, addresses and image descriptions.
void put_back_site_tags(cmark_node* document, const std::vector<SiteTag>& tags) {
  if (tags.empty()) return;
  // Nodes are only collected during the walk and changed after it, since place_chips frees nodes
  // the iterator may still point to.
  std::vector<cmark_node*> prose;
  std::vector<cmark_node*> literal;
  std::vector<cmark_node*> addressed;
  std::vector<cmark_node*> fenced;
  cmark_iter* iter = cmark_iter_new(document);
  for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter)) {
    // Links and images are also met on the way out; counting the entry alone lists them once.
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        (inside_image(node) ? literal : prose).push_back(node);
        break;
      case CMARK_NODE_CODE_BLOCK:
        // A code block is in two lists, as its info string and its content can both hold
        // placeholders.
        fenced.push_back(node);
        literal.push_back(node);
        break;
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        literal.push_back(node);
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        addressed.push_back(node);
        break;
      default:
        break;
    }
  }
  cmark_iter_free(iter);

  for (cmark_node* node : literal)
    cmark_node_set_literal(node,
                           restore_site_tags(text_of(cmark_node_get_literal(node)), tags).c_str());
  for (cmark_node* node : fenced)
    cmark_node_set_fence_info(
        node, restore_site_tags(text_of(cmark_node_get_fence_info(node)), tags).c_str());
  for (cmark_node* node : addressed) {
    cmark_node_set_url(node, restore_site_tags(text_of(cmark_node_get_url(node)), tags).c_str());
    cmark_node_set_title(node,
                         restore_site_tags(text_of(cmark_node_get_title(node)), tags).c_str());
  }
  // A set, because one paragraph can hold several text nodes and must not be freed twice.
  std::set<cmark_node*> paragraphs;
  for (cmark_node* node : prose) {
    // The parent has to be read before place_chips frees the node.
    cmark_node* parent = cmark_node_parent(node);
    if (cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH) paragraphs.insert(parent);
    place_chips(node, tags);
  }
  // Waits until all the text is placed, when what is left in a paragraph is final.
  for (cmark_node* paragraph : paragraphs) {
    if (is_blank_paragraph(paragraph)) cmark_node_free(paragraph);
  }
}

// Gives each image the address `images` chooses for its source.
void link_images(cmark_node* document, const ImageLinks& images) {
  // Without a callback the images keep the addresses they were written with.
  if (!images) return;
  cmark_iter* iter = cmark_iter_new(document);
  for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter)) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_IMAGE) continue;
    // No answer for a source leaves it as it is. Changing an address does not alter the tree's
    // shape, so it can be done during the walk.
    if (const auto address = images(text_of(cmark_node_get_url(node))))
      cmark_node_set_url(node, address->c_str());
  }
  cmark_iter_free(iter);
}

}  // namespace

std::string markdown_to_html(std::string_view markdown, const ImageLinks& images) {
  // Must come before the lookups below, which find only registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  ParserPtr parser(cmark_parser_new(kOptions));
  // Failure at any stage gives an empty string.
  if (!parser) return {};
  for (const char* name : kExtensions) {
    if (auto* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  const TaggedMarkdown tagged = take_site_tags(markdown);
  cmark_parser_feed(parser.get(), tagged.markdown.data(), tagged.markdown.size());
  NodePtr document(cmark_parser_finish(parser.get()));
  if (!document) return {};
  put_back_site_tags(document.get(), tagged.tags);
  // Comes after the tags are back, so `images` is asked about the address as the post has it and
  // not about a placeholder.
  link_images(document.get(), images);
  // The extension list belongs to the parser, which therefore has to outlive this call. The
  // options matter here too: without CMARK_OPT_UNSAFE the renderer would leave out raw HTML, and
  // the chips with it.
  TextPtr html(cmark_render_html(document.get(), kOptions,
                                 cmark_parser_get_syntax_extensions(parser.get())));
  return html ? std::string(html.get()) : std::string{};
}

std::string render_markdown(std::string_view raw, const ImageLinks& images) {
  // Front matter left in would be parsed as Markdown and show up in the preview.
  return markdown_to_html(split_front_matter(raw).second, images);
}

}  // namespace quillmoor
