/*
 * Scans HTML in one forward pass into a flat list of tags that hold offsets into the text, and
 * answers the other questions from that list. html_tags finds each "<" and has read_tag parse the
 * tags; html_balance runs a stack over the names, and link_html_images copies the text around the
 * attribute values it replaces, so the rest keeps its exact spelling. When the scan meets an
 * unfinished construct it gives no list at all: the balance is then unknown and the images keep
 * their sources.
 */
#include "screens/raw_html.h"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Changes ASCII letters only, whatever the locale, so UTF-8 bytes pass through and the length
// stays the same.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Where `needle` (lower case) next occurs in `text` at or after `from`, ignoring case.
std::size_t find_folded(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i) same = lower(text[at + i]) == needle[i];
    if (same) return at;
  }
  return std::string_view::npos;
}

// Elements whose content a browser reads as text up to their end tag.
bool is_raw_text(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames{
      "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// These elements have no end tag, so html_balance must not wait for one. The name has to be in
// lower case already, as read_tag leaves it.
bool is_void(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kNames{
      "area", "base", "br",    "col",    "embed", "hr",  "img",   "input",
      "link", "meta", "param", "source", "track", "wbr", "keygen"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Reads the tag whose "<" is at `at`; nothing when the text ends inside it.
std::optional<HtmlTag> read_tag(std::string_view html, std::size_t at) {
  HtmlTag tag;
  tag.begin = at;
  std::size_t i = at + 1;
  // Needs no bounds check because html_tags calls this only after seeing a letter, or a slash and
  // a letter, behind the "<".
  if (html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t name_start = i;
  while (i < html.size() && !is_blank(html[i]) && html[i] != '/' && html[i] != '>') ++i;
  tag.name = lowered(html.substr(name_start, i - name_start));
  while (true) {
    while (i < html.size() && (is_blank(html[i]) || html[i] == '/')) {
      // The last character skipped decides, so only a slash directly before ">" counts: "<br/>" is
      // self-closing, "<br/ >" is not.
      tag.self_closing = html[i] == '/';
      ++i;
    }
    if (i >= html.size()) return std::nullopt;
    if (html[i] == '>') break;
    // Forgets a slash that came before an attribute, as in "<a /b>".
    tag.self_closing = false;
    // The first character is taken whatever it is, even "=", so each round moves forward.
    const std::size_t attr_start = i++;
    while (i < html.size() && !is_blank(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=')
      ++i;
    // Without a value, the range stays empty, just after the name.
    HtmlTag::Attribute attribute{lowered(html.substr(attr_start, i - attr_start)), i, i};
    // Looks past blanks for "=" without moving `i`, since "src = x" is one attribute but "src x"
    // is two.
    std::size_t after_name = i;
    while (after_name < html.size() && is_blank(html[after_name])) ++after_name;
    if (after_name < html.size() && html[after_name] == '=') {
      i = after_name + 1;
      while (i < html.size() && is_blank(html[i])) ++i;
      if (i >= html.size()) return std::nullopt;
      if (html[i] == '"' || html[i] == '\'') {
        const std::size_t close = html.find(html[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        attribute.value_begin = i + 1;
        attribute.value_end = close;
        i = close + 1;
      } else {
        // An unquoted value may contain slashes, so "<img src=a/>" has the value "a/" and is not
        // self-closing.
        attribute.value_begin = i;
        while (i < html.size() && !is_blank(html[i]) && html[i] != '>') ++i;
        attribute.value_end = i;
      }
    }
    tag.attributes.push_back(std::move(attribute));
  }
  tag.end = i + 1;
  return tag;
}

// The text of an attribute's value with the common character references decoded.
std::string attribute_text(std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, char>, 6> kReferences{{{"&amp;", '&'},
                                                                                 {"&lt;", '<'},
                                                                                 {"&gt;", '>'},
                                                                                 {"&quot;", '"'},
                                                                                 {"&#39;", '\''},
                                                                                 {"&#x27;", '\''}}};
  std::string out;
  // Each reference is decoded once, in a single pass: "&amp;lt;" becomes "&lt;", not "<". Unknown
  // references are copied as written.
  for (std::size_t i = 0; i < value.size(); ++i) {
    bool decoded = false;
    if (value[i] == '&') {
      for (const auto& [name, c] : kReferences) {
        if (value.substr(i, name.size()) != name) continue;
        out += c;
        // One less than the length, as the loop's own step adds the last one.
        i += name.size() - 1;
        decoded = true;
        break;
      }
    }
    if (!decoded) out += value[i];
  }
  return out;
}

// The address `images` gives `value` (an attribute's text), or the value as written.
std::string linked(std::string_view value, const ImageLinks& images) {
  // `images` is asked with the decoded text, "a&b.png" for "a&amp;b.png"; without an answer the
  // value keeps its original spelling.
  if (auto address = images(attribute_text(value))) return escape_html(*address);
  return std::string(value);
}

// A `srcset` value with each candidate's address linked and its descriptors kept.
std::string linked_srcset(std::string_view srcset, const ImageLinks& images) {
  std::string out;
  std::size_t i = 0;
  while (i < srcset.size()) {
    const std::size_t gap = i;
    while (i < srcset.size() && (is_blank(srcset[i]) || srcset[i] == ',')) ++i;
    out += srcset.substr(gap, i - gap);
    // An address runs to the next blank, so commas inside it belong to it. Only those at its end
    // are separators: in "a.png, b.png 2x" the first address is "a.png", the comma is copied after
    // it, and " 2x" is kept as the second one's descriptor.
    const std::size_t url = i;
    while (i < srcset.size() && !is_blank(srcset[i])) ++i;
    std::size_t url_end = i;
    while (url_end > url && srcset[url_end - 1] == ',') --url_end;
    out += linked(srcset.substr(url, url_end - url), images);
    out += srcset.substr(url_end, i - url_end);
    if (url_end < i) continue;  // a trailing comma ends the candidate
    const std::size_t descriptors = i;
    // A comma inside parentheses does not end the candidate.
    int depth = 0;
    while (i < srcset.size() && (srcset[i] != ',' || depth > 0)) {
      if (srcset[i] == '(') ++depth;
      if (srcset[i] == ')' && depth > 0) --depth;
      ++i;
    }
    out += srcset.substr(descriptors, i - descriptors);
  }
  return out;
}

}  // namespace

std::optional<std::vector<HtmlTag>> html_tags(std::string_view html) {
  std::vector<HtmlTag> tags;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = html.substr(at);
    if (rest.starts_with("<!--")) {
      const std::size_t close = html.find("-->", at + 4);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 3;
    } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const std::size_t close = html.find('>', at);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 1;
    } else if (rest.size() > 1 && (is_ascii_letter(rest[1]) || (rest[1] == '/' && rest.size() > 2 &&
                                                                is_ascii_letter(rest[2])))) {
      auto tag = read_tag(html, at);
      if (!tag) return std::nullopt;
      at = tag->end;
      // Both are read before the tag is moved into the list. The slash of "<script/>" makes no
      // difference here: its content is still skipped.
      const bool raw = !tag->closing && is_raw_text(tag->name);
      const std::string name = tag->name;
      tags.push_back(std::move(*tag));
      if (raw) {
        const std::size_t close = find_folded(html, "</" + name, at);
        if (close == std::string_view::npos) return std::nullopt;
        // Stops at the end tag, not after it, so the next round lists it and html_balance sees the
        // pair.
        at = close;
      }
    } else {
      // A "<" that starts no tag, as in "a < b", is text; stepping over it keeps the search from
      // finding it again.
      ++at;
    }
  }
  return tags;
}

std::optional<HtmlBalance> html_balance(std::string_view html) {
  const auto tags = html_tags(html);
  if (!tags) return std::nullopt;
  // `opens` serves as the stack of open elements. "</p><b><i></i>" leaves "p" in `closes` and "b"
  // in `opens`.
  HtmlBalance balance;
  for (const HtmlTag& tag : *tags) {
    // Comes before the slash test so that "<br/>" is accepted.
    if (is_void(tag.name)) continue;
    // A browser ignores the slash of <div/>: the element stays open.
    if (tag.self_closing) return std::nullopt;
    if (!tag.closing) {
      balance.opens.push_back(tag.name);
    } else if (balance.opens.empty()) {
      // With nothing open here, the end tag must belong to an element opened by an earlier piece.
      balance.closes.push_back(tag.name);
    } else if (balance.opens.back() != tag.name) {
      return std::nullopt;
    } else {
      balance.opens.pop_back();
    }
  }
  return balance;
}

bool is_self_contained_html(std::string_view html) {
  // A missing balance differs from an empty one, so badly nested HTML gives false, while text
  // without tags gives true.
  return html_balance(html) == HtmlBalance{};
}

std::string link_html_images(std::string_view html, const ImageLinks& images) {
  // An empty function must not be called, and the plain search spares a full scan when there is no
  // image. A match may still lie in a comment; the tag list settles that.
  if (!images || (find_folded(html, "<img", 0) == std::string_view::npos &&
                  find_folded(html, "<source", 0) == std::string_view::npos))
    return std::string(html);
  const auto tags = html_tags(html);
  if (!tags) return std::string(html);
  std::string out;
  // Everything before this offset is already in `out`. For "<img src="a.png">" the first 10
  // characters are copied, the value at 10 to 15 is replaced, and copying resumes at 15. This
  // relies on tags and attributes being in text order.
  std::size_t copied = 0;
  for (const HtmlTag& tag : *tags) {
    if (tag.closing || (tag.name != "img" && tag.name != "source")) continue;
    for (const HtmlTag::Attribute& attribute : tag.attributes) {
      const bool srcset = attribute.name == "srcset";
      if (!srcset && attribute.name != "src") continue;
      const std::string_view value =
          html.substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
      out += html.substr(copied, attribute.value_begin - copied);
      out += srcset ? linked_srcset(value, images) : linked(value, images);
      copied = attribute.value_end;
    }
  }
  out += html.substr(copied);
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Looks at each source character once, so the "&" of a reference just written is not escaped
  // again.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace quillmoor
