#pragma once

// The raw HTML a post's Markdown passes through to the preview, read as far as the preview
// needs: its tags (not a DOM), whether a piece of it is complete by itself, and its images'
// addresses.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// The address an image's source is shown from; nothing keeps the source as written.
using ImageLinks = std::function<std::optional<std::string>(std::string_view src)>;

// A start or end tag of some HTML text.
struct HtmlTag {
  struct Attribute {
    std::string name;             // lower case
    std::size_t value_begin = 0;  // the value's text, without quotes, in the HTML
    std::size_t value_end = 0;
  };
  std::size_t begin = 0;  // from its "<" to just after its ">"
  std::size_t end = 0;
  std::string name;  // lower case
  bool closing = false;
  bool self_closing = false;  // written with "/>"
  std::vector<Attribute> attributes;
};

// The tags of `html` in order; comments, declarations and the text of elements such as
// `script` and `textarea` are skipped as a browser skips them. Nothing when the text ends
// inside a tag, a comment or such an element.
std::optional<std::vector<HtmlTag>> html_tags(std::string_view html);

// What a piece of HTML leaves to the pieces around it: the end tags of elements it did not
// open, then the elements it opens and does not close, outermost first.
struct HtmlBalance {
  std::vector<std::string> closes;
  std::vector<std::string> opens;
  bool operator==(const HtmlBalance&) const = default;
};

// The balance of `html`; nothing when its elements are not properly nested within it (an end
// tag that is not the innermost open element's, `<div/>`, a tag or comment left unfinished).
std::optional<HtmlBalance> html_balance(std::string_view html);

// Whether `html` parses the same alone as anywhere between other such pieces: every
// element it opens (other than void ones) it closes, in order, and it closes none it did
// not open.
bool is_self_contained_html(std::string_view html);

// `html` with the sources of its `img` and `source` tags (`src` and every address of
// `srcset`) replaced by the addresses `images` chooses.
std::string link_html_images(std::string_view html, const ImageLinks& images);

// `text` with &, <, > and " written as character references.
std::string escape_html(std::string_view text);

}  // namespace quillmoor
