#include "screens/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "screens/raw_html.h"
#include "screens/site_tags.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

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

// A text made of `source` rendered as a paragraph's content: inline Markdown, as Hugo's
// `markdownify` gives a caption.
std::string inline_html(const std::string& source);

// The text of some HTML, its character references kept.
std::string without_tags(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<' || c == '>') {
      in_tag = c == '<';
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

// The figure a Hugo `figure` shortcode stands for: its image, in a link when it has one,
// and a caption of its title, caption and attribution. Nothing without a source.
std::optional<std::string> figure_html(const SiteTag& tag) {
  if (tag.label != "figure") return std::nullopt;
  const auto params = shortcode_params(tag.original);
  if (!params) return std::nullopt;
  auto param = [&](std::string_view name) -> std::string {
    for (const auto& [key, value] : *params)
      if (key == name) return value;
    return {};
  };
  const std::string src = param("src");
  if (src.empty()) return std::nullopt;
  const std::string link = param("link");
  const std::string title = param("title");
  const std::string caption = param("caption");
  const std::string attr = param("attr");
  // Without an alt text, the caption's text stands in, its Markdown and tags left out.
  const std::string alt =
      param("alt").empty() ? without_tags(inline_html(caption)) : escape_html(param("alt"));
  std::string out = "<figure";
  if (const std::string cls = param("class"); !cls.empty())
    out += " class=\"" + escape_html(cls) + "\"";
  out += ">";
  if (!link.empty()) out += "<a href=\"" + escape_html(link) + "\">";
  out += "<img src=\"" + escape_html(src) + "\"";
  if (!alt.empty()) out += " alt=\"" + alt + "\"";
  for (const char* size : {"width", "height"})
    if (const std::string value = param(size); !value.empty())
      out += std::string(" ") + size + "=\"" + escape_html(value) + "\"";
  out += " />";
  if (!link.empty()) out += "</a>";
  if (!title.empty() || !caption.empty() || !attr.empty()) {
    out += "<figcaption>";
    if (!title.empty()) out += "<h4>" + escape_html(title) + "</h4>";
    if (!caption.empty() || !attr.empty())
      out += "<p>" + inline_html(caption) + inline_html(attr) + "</p>";
    out += "</figcaption>";
  }
  out += "</figure>";
  return out;
}

// Splits a prose text node at its placeholders: a figure becomes its HTML, another tag its
// chip, a marker nothing. The figures made are added to `figures`.
void place_tags(cmark_node* text, const std::vector<SiteTag>& tags,
                std::set<cmark_node*>& figures) {
  const std::string literal = text_of(cmark_node_get_literal(text));
  if (!find_tag_placeholder(literal, 0, tags.size())) return;
  auto add = [&](cmark_node_type type, const std::string& content) -> cmark_node* {
    if (content.empty()) return nullptr;
    cmark_node* piece = cmark_node_new(type);
    cmark_node_set_literal(piece, content.c_str());
    cmark_node_insert_before(text, piece);
    return piece;
  };
  std::size_t copied = 0;
  while (auto found = find_tag_placeholder(literal, copied, tags.size())) {
    add(CMARK_NODE_TEXT, literal.substr(copied, found->begin - copied));
    const SiteTag& tag = tags[found->tag];
    if (const auto figure = figure_html(tag)) {
      figures.insert(add(CMARK_NODE_HTML_INLINE, *figure));
    } else if (!tag.label.empty()) {
      add(CMARK_NODE_HTML_INLINE, site_tag_chip(tag));
    }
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

// A paragraph of nothing but figures is those figures, each a block of its own: a figure
// inside a paragraph would end it early in the page.
void lift_figures(cmark_node* paragraph, const std::set<cmark_node*>& figures) {
  std::string blocks;
  for (cmark_node* child = cmark_node_first_child(paragraph); child;
       child = cmark_node_next(child)) {
    if (figures.contains(child)) {
      blocks += text_of(cmark_node_get_literal(child)) + "\n";
    } else if (cmark_node_get_type(child) != CMARK_NODE_SOFTBREAK) {
      const std::string literal = text_of(cmark_node_get_literal(child));
      if (cmark_node_get_type(child) != CMARK_NODE_TEXT ||
          literal.find_first_not_of(" \t") != std::string::npos)
        return;
    }
  }
  if (blocks.empty()) return;
  cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
  cmark_node_set_literal(block, blocks.c_str());
  cmark_node_insert_before(paragraph, block);
  cmark_node_free(paragraph);
}

// Puts the tags taken out before parsing back in: as chips or figures in prose, as written
// in code, raw HTML, addresses and image descriptions.
void put_back_site_tags(cmark_node* document, const std::vector<SiteTag>& tags) {
  if (tags.empty()) return;
  std::vector<cmark_node*> prose;
  std::vector<cmark_node*> literal;
  std::vector<cmark_node*> addressed;
  std::vector<cmark_node*> fenced;
  cmark_iter* iter = cmark_iter_new(document);
  for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter)) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        (inside_image(node) ? literal : prose).push_back(node);
        break;
      case CMARK_NODE_CODE_BLOCK:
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
  std::set<cmark_node*> paragraphs;
  std::set<cmark_node*> figures;
  for (cmark_node* node : prose) {
    cmark_node* parent = cmark_node_parent(node);
    if (cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH) paragraphs.insert(parent);
    place_tags(node, tags, figures);
  }
  for (cmark_node* paragraph : paragraphs) {
    if (is_blank_paragraph(paragraph)) {
      cmark_node_free(paragraph);
    } else if (!figures.empty()) {
      lift_figures(paragraph, figures);
    }
  }
}

// Gives each image the address `images` chooses for its source, Markdown images and the
// `img` and `source` tags of raw HTML alike.
void link_images(cmark_node* document, const ImageLinks& images) {
  if (!images) return;
  cmark_iter* iter = cmark_iter_new(document);
  for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter)) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER) continue;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_IMAGE:
        if (const auto address = images(text_of(cmark_node_get_url(node))))
          cmark_node_set_url(node, address->c_str());
        break;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE: {
        const std::string literal = text_of(cmark_node_get_literal(node));
        const std::string linked = link_html_images(literal, images);
        if (linked != literal) cmark_node_set_literal(node, linked.c_str());
        break;
      }
      default:
        break;
    }
  }
  cmark_iter_free(iter);
}

// A parsed Markdown text, its site tags taken out.
struct Parsed {
  ParserPtr parser;
  NodePtr document;
  TaggedMarkdown tagged;
};

Parsed parse(std::string_view markdown, bool site_tags = true) {
  cmark_gfm_core_extensions_ensure_registered();
  Parsed out;
  out.parser.reset(cmark_parser_new(kOptions));
  if (!out.parser) return out;
  for (const char* name : kExtensions) {
    if (auto* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(out.parser.get(), extension);
  }
  out.tagged = site_tags ? take_site_tags(markdown) : TaggedMarkdown{std::string(markdown), {}};
  cmark_parser_feed(out.parser.get(), out.tagged.markdown.data(), out.tagged.markdown.size());
  out.document.reset(cmark_parser_finish(out.parser.get()));
  return out;
}

std::string render(Parsed& parsed, const ImageLinks& images) {
  if (!parsed.document) return {};
  put_back_site_tags(parsed.document.get(), parsed.tagged.tags);
  link_images(parsed.document.get(), images);
  TextPtr html(cmark_render_html(parsed.document.get(), kOptions,
                                 cmark_parser_get_syntax_extensions(parsed.parser.get())));
  return html ? std::string(html.get()) : std::string{};
}

std::string inline_html(const std::string& source) {
  if (source.empty()) return {};
  Parsed parsed = parse(source, false);
  std::string html = render(parsed, {});
  if (html.starts_with("<p>") && html.ends_with("</p>\n") &&
      html.find("<p>", 3) == std::string::npos)
    return html.substr(3, html.size() - 8);
  return escape_html(source);
}

// The block-wise rendering. A body is cut before a line that starts a top-level block for
// certain, whatever came before: a line after an empty line that starts at the margin with
// neither a space, a tab, a carriage return nor a character that could start a list item
// ("-", "+", "*", a digit), so that it can continue no list, indented code or paragraph.
// Each piece is parsed alone. A piece whose last block its own text leaves open (a code
// fence without its closing fence, an HTML comment or `pre` element without its end) takes
// in the pieces after it up to the line that closes it. Link reference definitions change
// links anywhere in the post: a piece that holds "]:" must be definitions alone (it renders
// to nothing), and every other piece is then parsed after all of them, in their order.
// Since the page parses and sanitizes each block alone, a piece whose HTML leaves an element
// open (a `div` around some paragraphs) is sent as one block with the pieces after it, up to
// the one that closes it. The whole body is rendered at once, as one block, when pieces
// could render otherwise than the whole: a piece with "]:" that is more than definitions,
// the delimiters of the site tags' placeholders in the text, bytes that are not UTF-8 (the
// parser then misses the end of an HTML block), an element left open to the end or pieces
// whose elements do not nest (a piece closes an element another did not open, a tag is left
// unfinished).

// The pieces of `body`, each from a line such a cut starts to the next.
std::vector<std::string_view> cut_body(std::string_view body) {
  std::vector<std::string_view> pieces;
  std::size_t piece = 0;
  bool after_empty = false;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t newline = body.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? body.size() : newline;
    const std::string_view line = body.substr(at, end - at);
    const bool empty = line.empty() || line == "\r";
    if (after_empty && !empty && at > piece) {
      const char first = line.front();
      // A carriage return ends a line for the parser, so what follows it may be indented.
      const bool certain = first != ' ' && first != '\t' && first != '\r' && first != '-' &&
                           first != '+' && first != '*' && !(first >= '0' && first <= '9');
      if (certain) {
        pieces.push_back(body.substr(piece, at - piece));
        piece = at;
      }
    }
    after_empty = empty;
    if (newline == std::string_view::npos) break;
    at = newline + 1;
  }
  pieces.push_back(body.substr(piece));
  return pieces;
}

// Whether `line` closes a code fence opened with `length` times `fence`.
bool closes_fence(std::string_view line, char fence, int length) {
  std::size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  const std::size_t run = at;
  while (at < line.size() && line[at] == fence) ++at;
  if (static_cast<int>(at - run) < length) return false;
  return line.find_first_not_of(" \t\r", at) == std::string_view::npos;
}

// The last line of `text` that is not blank, and its number from 1. Lines end as the parser
// ends them: at a line feed, a carriage return, or both.
std::pair<std::string_view, int> last_line(std::string_view text) {
  int number = 0;
  int last_number = 0;
  std::string_view last;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", at);
    const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
    ++number;
    const std::string_view line = text.substr(at, end - at);
    if (line.find_first_not_of(" \t") != std::string_view::npos) {
      last = line;
      last_number = number;
    }
    if (stop == std::string_view::npos) break;
    at = stop + (text.substr(stop, 2) == "\r\n" ? 2 : 1);
  }
  return {last, last_number};
}

// Which text ends an HTML block that starts as `literal` does, when it is one of those that
// a blank line does not end; nothing for the others. It errs towards more of them.
std::vector<std::string_view> html_block_ends(std::string_view literal) {
  const std::size_t start = literal.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string head(literal.substr(start, 10));
  for (char& c : head) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::string_view h = head;
  if (h.starts_with("<script") || h.starts_with("<pre") || h.starts_with("<style") ||
      h.starts_with("<textarea"))
    return {"</script>", "</pre>", "</style>", "</textarea>"};
  if (h.starts_with("<!--")) return {"-->"};
  if (h.starts_with("<![cdata[")) return {"]]>"};
  if (h.starts_with("<!")) return {">"};
  if (h.starts_with("<?")) return {"?>"};
  return {};
}

// Where in `text` (lower-cased as needed) any of `ends` first occurs at or after `from`.
std::size_t first_end(std::string_view text, const std::vector<std::string_view>& ends,
                      std::size_t from) {
  std::size_t found = std::string_view::npos;
  for (std::string_view end : ends) {
    for (std::size_t at = from; at + end.size() <= text.size() && at < found; ++at) {
      bool same = true;
      for (std::size_t i = 0; i < end.size() && same; ++i) {
        const char c = text[at + i];
        same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == end[i];
      }
      if (same) found = at;
    }
  }
  return found;
}

// The offset in `body` of the first line after `from` that closes a fence.
std::size_t fence_close(std::string_view body, std::size_t from, char fence, int length) {
  std::size_t at = from;
  while (at < body.size()) {
    const std::size_t newline = body.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? body.size() : newline;
    if (closes_fence(body.substr(at, end - at), fence, length)) return at;
    if (newline == std::string_view::npos) break;
    at = newline + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string markdown_to_html(std::string_view markdown, const ImageLinks& images) {
  Parsed parsed = parse(markdown);
  return render(parsed, images);
}

std::string render_markdown(std::string_view raw, const ImageLinks& images) {
  // Front matter left in would be parsed as Markdown and show up in the preview.
  return markdown_to_html(split_front_matter(raw).second, images);
}

std::vector<std::string> MarkdownBlocks::render(std::string_view raw, const ImageLinks& images,
                                                std::string_view images_for) {
  const std::string_view body = split_front_matter(raw).second;
  if (images_for != m_images_for) {
    m_blocks.clear();
    m_images_for = std::string(images_for);
  }
  if (!takes_site_tags(body) || !is_valid_utf8(body)) {
    m_blocks.clear();
    return {markdown_to_html(body, images)};
  }

  std::unordered_map<std::string, Block> kept;
  // Pieces that keep leaving a block open are parsed again as they grow; past this many bytes
  // parsed a whole render is cheaper.
  std::size_t parsed_bytes = 0;
  const std::size_t parse_limit = 4 * body.size() + 65536;
  // The block of `text`, parsed after `definitions` (link reference definitions, which render
  // nothing) when there are any.
  auto block_of = [&](std::string_view definitions, std::string_view text) -> const Block& {
    std::string key = std::to_string(definitions.size()) + ":";
    key += definitions;
    key += text;
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    if (auto old = m_blocks.find(key); old != m_blocks.end())
      return kept.emplace(std::move(key), std::move(old->second)).first->second;
    Block block;
    parsed_bytes += text.size();
    Parsed parsed = parse(key.substr(key.find(':') + 1));
    if (cmark_node* last =
            parsed.document ? cmark_node_last_child(parsed.document.get()) : nullptr) {
      int length = 0;
      int offset = 0;
      char fence = 0;
      if (cmark_node_get_type(last) == CMARK_NODE_CODE_BLOCK &&
          cmark_node_get_fenced(last, &length, &offset, &fence)) {
        const auto [line, number] = last_line(parsed.tagged.markdown);
        if (number == cmark_node_get_start_line(last) || !closes_fence(line, fence, length)) {
          block.fence = fence;
          block.fence_length = length;
        }
      } else if (cmark_node_get_type(last) == CMARK_NODE_HTML_BLOCK) {
        const std::string literal = text_of(cmark_node_get_literal(last));
        auto ends = html_block_ends(literal);
        if (!ends.empty() && first_end(literal, ends, 0) == std::string_view::npos)
          block.html_ends = std::move(ends);
      }
    }
    block.html = quillmoor::render(parsed, images);
    block.balance = html_balance(block.html);
    return kept.emplace(std::move(key), std::move(block)).first->second;
  };

  // The pieces, joined where a block spans several of them.
  const std::vector<std::string_view> pieces = cut_body(body);
  auto offset_of = [&](std::size_t piece) {
    return static_cast<std::size_t>(pieces[piece].data() - body.data());
  };
  std::vector<std::string_view> parts;
  for (std::size_t first = 0; first < pieces.size() && parsed_bytes <= parse_limit;) {
    std::size_t last = first;
    while (true) {
      const std::size_t end = offset_of(last) + pieces[last].size();
      const std::string_view text = body.substr(offset_of(first), end - offset_of(first));
      const Block& block = block_of({}, text);
      const bool open = block.fence != 0 || !block.html_ends.empty();
      if (!open || last + 1 == pieces.size()) {
        parts.push_back(text);
        break;
      }
      if (parsed_bytes > parse_limit) break;
      // Take in the pieces up to the one holding the line that closes the open block.
      const std::size_t close = block.fence != 0
                                    ? fence_close(body, end, block.fence, block.fence_length)
                                    : first_end(body, block.html_ends, end);
      ++last;
      while (last + 1 < pieces.size() && close != std::string_view::npos &&
             offset_of(last + 1) <= close)
        ++last;
      if (close == std::string_view::npos) last = pieces.size() - 1;
    }
    first = last + 1;
  }

  // A part that holds "]:" must be nothing but link reference definitions (it renders to
  // nothing alone), which every other part is then parsed after.
  std::string definitions;
  bool whole = parsed_bytes > parse_limit;
  std::vector<bool> defines(parts.size(), false);
  for (std::size_t i = 0; i < parts.size() && !whole; ++i) {
    if (parts[i].find("]:") == std::string_view::npos) continue;
    whole = !block_of({}, parts[i]).html.empty();
    defines[i] = true;
    definitions += parts[i];
    if (!definitions.ends_with("\n\n")) definitions += definitions.ends_with('\n') ? "\n" : "\n\n";
  }

  // Parts whose HTML leaves elements open are sent as one block with the parts after them
  // up to the one that closes the last of them.
  std::vector<std::string> out;
  std::vector<std::string> open_elements;
  for (std::size_t i = 0; i < parts.size() && !whole; ++i) {
    if (defines[i]) continue;
    const Block& block = block_of(definitions, parts[i]);
    if (!block.balance) {
      whole = true;
      break;
    }
    if (open_elements.empty()) {
      out.push_back(block.html);
    } else {
      out.back() += block.html;
    }
    for (const std::string& closed : block.balance->closes) {
      whole = whole || open_elements.empty() || open_elements.back() != closed;
      if (!whole) open_elements.pop_back();
    }
    open_elements.insert(open_elements.end(), block.balance->opens.begin(),
                         block.balance->opens.end());
  }
  m_blocks = std::move(kept);
  if (whole || !open_elements.empty()) return {markdown_to_html(body, images)};
  return out;
}

}  // namespace quillmoor
