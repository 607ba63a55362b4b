/*
 * Cuts site-generator tags and end-of-line attribute markers out of Markdown, leaving numbered
 * placeholders, and later finds those placeholders and puts the original text back. take_site_tags
 * makes two passes: tag_at is tried at the braces of the text, then take_markers goes over the
 * result line by line. Both passes append to one tag list through add_placeholder, and the number
 * between a placeholder's delimiters is the index into that list. Text and list therefore belong
 * together: find_tag_placeholder and restore_site_tags need the tags, or their count, from the
 * same call. shortcode_params stands apart and parses the arguments of one tag's original text.
 */
#include "screens/site_tags.h"

#include <cctype>

namespace quillmoor {
namespace {

// Private-use characters: a post's prose has no reason to hold them.
constexpr std::string_view kOpen = "\xEE\x80\x80";   // U+E000
constexpr std::string_view kClose = "\xEE\x80\x81";  // U+E001
// A longer tag is text that merely looks like one.
constexpr std::size_t kLongestTag = 2000;

// The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be. The
// slash, dot and colon keep a name such as "media/clip.html" in one piece.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == '/' || c == ':';
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// Returns `at` unchanged when it is already at or past the end; shortcode_params relies on this
// after an unclosed quote.
std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && (is_space(text[at]) || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// The chip label of a tag whose inside (between its delimiters) is `inside`; nothing when
// it names no tag. `dash` allows Liquid's whitespace-control dash before the name.
std::optional<std::string> tag_label(std::string_view inside, bool liquid) {
  std::size_t at = 0;
  if (liquid && at < inside.size() && inside[at] == '-') ++at;
  at = skip_spaces(inside, at);
  std::string label;
  // The slash is taken before the name because it is also a name character; left in, it would fail
  // the first-letter test below. "/ note" and "/note" both give the label "/note".
  if (!liquid && at < inside.size() && inside[at] == '/') {
    label = "/";
    at = skip_spaces(inside, at + 1);
  }
  const std::size_t start = at;
  while (at < inside.size() && is_name_char(inside[at])) ++at;
  if (at == start) return std::nullopt;
  // A name starts with a letter or underscore, so "{{< 3 >}}" stays ordinary text.
  if (!std::isalpha(static_cast<unsigned char>(inside[start])) && inside[start] != '_')
    return std::nullopt;
  // The name must end at a blank, a line break or the end of the inside: "{{< a=b >}}" stops at
  // "=" and is no tag.
  if (at < inside.size() && !is_space(inside[at]) && inside[at] != '\n' && inside[at] != '\r' &&
      inside[at] != '-')
    return std::nullopt;
  return label + std::string(inside.substr(start, at - start));
}

// The tag starting at `at`: its length and label.
std::optional<std::pair<std::size_t, std::string>> tag_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  std::string_view close;
  std::size_t open = 0;
  bool liquid = false;
  if (rest.starts_with("{{<")) {
    close = ">}}", open = 3;
  } else if (rest.starts_with("{{%")) {
    close = "%}}", open = 3;
  } else if (rest.starts_with("{%")) {
    close = "%}", open = 2, liquid = true;
  } else {
    return std::nullopt;
  }
  // Searching from `open` keeps the opener's own characters out of the match: in "{%}" the "%"
  // cannot serve as the start of the closer too.
  const std::size_t end = rest.find(close, open);
  // The limit counts both delimiters.
  if (end == std::string_view::npos || end + close.size() > kLongestTag) return std::nullopt;
  std::string_view inside = rest.substr(open, end - open);
  // A tag may run over several lines but not across a blank one; the second pattern finds the
  // blank line in text with CRLF line ends.
  if (inside.find("\n\n") != std::string_view::npos ||
      inside.find("\n\r\n") != std::string_view::npos)
    return std::nullopt;
  // The dash is a name character, so "{% endif-%}" would otherwise get the label "endif-". The
  // dash after the opener is skipped in tag_label.
  if (liquid && inside.ends_with('-')) inside.remove_suffix(1);
  auto label = tag_label(inside, liquid);
  if (!label) return std::nullopt;
  return std::pair{end + close.size(), std::move(*label)};
}

// Whether `inside` (between the braces) is an attribute list: ".class", "#id" and
// "key=value" items, optionally after kramdown's colon.
bool is_attribute_list(std::string_view inside) {
  std::size_t at = 0;
  if (!inside.empty() && inside[0] == ':') at = 1;
  int items = 0;
  while (true) {
    while (at < inside.size() && is_space(inside[at])) ++at;
    // At least one item is required, so "{}" and "{:}" stay in the text.
    if (at == inside.size()) return items > 0;
    const char first = inside[at];
    if (first == '.' || first == '#') {
      const std::size_t start = ++at;
      while (at < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[at])) ||
                                    inside[at] == '-' || inside[at] == '_'))
        ++at;
      if (at == start) return false;
    } else {
      const std::size_t start = at;
      while (at < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[at])) ||
                                    inside[at] == '-' || inside[at] == '_'))
        ++at;
      // A bare word is no item, which leaves prose such as "{name}" alone.
      if (at == start || at == inside.size() || inside[at] != '=') return false;
      ++at;
      if (at < inside.size() && (inside[at] == '"' || inside[at] == '\'')) {
        // A quoted value may hold blanks; without its closing quote the whole list is refused.
        const auto quote = inside.find(inside[at], at + 1);
        if (quote == std::string_view::npos) return false;
        at = quote + 1;
      } else {
        while (at < inside.size() && !is_space(inside[at]) && inside[at] != '"' &&
               inside[at] != '\'')
          ++at;
      }
    }
    // Items need a blank between them: ".a .b" passes, ".a.b" does not.
    if (at < inside.size() && !is_space(inside[at])) return false;
    ++items;
  }
}

// Where the attribute marker ending `line` starts (with the blanks before it), if any.
std::optional<std::size_t> marker_start(std::string_view line) {
  while (!line.empty() && (is_space(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  if (!line.ends_with('}')) return std::nullopt;
  const auto open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  // The length leaves out both braces. It cannot go below zero, since the closing brace comes
  // after `open`.
  if (!is_attribute_list(line.substr(open + 1, line.size() - open - 2))) return std::nullopt;
  // The blanks before the brace go with the marker, so hiding it leaves none behind: in "# Title
  // {#top}" the start is 7, right after "Title".
  std::size_t start = open;
  while (start > 0 && is_space(line[start - 1])) --start;
  return start;
}

// The number is written before the tag is appended, so it equals the tag's index: the first tag
// gets 0.
void add_placeholder(TaggedMarkdown& out, std::string_view original, std::string label) {
  out.markdown += kOpen;
  out.markdown += std::to_string(out.tags.size());
  out.markdown += kClose;
  out.tags.push_back({std::string(original), std::move(label)});
}

// Takes the attribute markers off the ends of the lines of `text`.
void take_markers(std::string_view text, TaggedMarkdown& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto newline = text.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(at, end - at);
    // Trailing blanks and a carriage return stay outside the placeholder, so a two-space line
    // break or a CRLF line end is still there for the Markdown parser.
    std::size_t content_end = line.size();
    while (content_end > 0 && (is_space(line[content_end - 1]) || line[content_end - 1] == '\r'))
      --content_end;
    if (const auto start = marker_start(line)) {
      out.markdown += line.substr(0, *start);
      add_placeholder(out, line.substr(*start, content_end - *start), "");
      out.markdown += line.substr(content_end);
    } else {
      out.markdown += line;
    }
    // A last line without a newline gets none added.
    if (newline == std::string_view::npos) break;
    out.markdown += '\n';
    at = newline + 1;
  }
}

}  // namespace

// Either delimiter alone is enough to refuse: find_tag_placeholder could not tell the text's own
// characters from a placeholder.
bool takes_site_tags(std::string_view markdown) {
  return markdown.find(kOpen) == std::string_view::npos &&
         markdown.find(kClose) == std::string_view::npos;
}

TaggedMarkdown take_site_tags(std::string_view markdown) {
  TaggedMarkdown out;
  if (!takes_site_tags(markdown)) {
    out.markdown = std::string(markdown);
    return out;
  }
  // Tags first, so a tag's braces are not read as a marker's.
  TaggedMarkdown tagged;
  std::size_t copied = 0;
  for (std::size_t at = markdown.find('{'); at != std::string_view::npos;
       at = markdown.find('{', at)) {
    auto tag = tag_at(markdown, at);
    if (!tag) {
      // Moves on by one character only, so in "{{{< x >}}" the tag is found at the second brace.
      ++at;
      continue;
    }
    tagged.markdown += markdown.substr(copied, at - copied);
    add_placeholder(tagged, markdown.substr(at, tag->first), std::move(tag->second));
    at += tag->first;
    copied = at;
  }
  tagged.markdown += markdown.substr(copied);
  // The marker pass continues the numbering, so indices need not follow the order of the text: in
  // "a {.x}" followed by a line "{{< y >}}", the shortcode is 0 and the marker 1.
  out.tags = std::move(tagged.tags);
  take_markers(tagged.markdown, out);
  return out;
}

std::optional<TagPlaceholder> find_tag_placeholder(std::string_view text, std::size_t from,
                                                   std::size_t tag_count) {
  while (true) {
    const auto open = text.find(kOpen, from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t digits = open + kOpen.size();
    std::size_t at = digits;
    std::size_t index = 0;
    // Nine digits at most, so the index cannot overflow; a longer number then fails the test for
    // the closing delimiter.
    while (at < text.size() && at - digits < 9 && text[at] >= '0' && text[at] <= '9')
      index = index * 10 + static_cast<std::size_t>(text[at++] - '0');
    // A number with no tag behind it is passed over, so callers may index their tags with the
    // result.
    if (at > digits && text.substr(at).starts_with(kClose) && index < tag_count)
      return TagPlaceholder{open, at + kClose.size(), index};
    from = digits;
  }
}

std::string restore_site_tags(std::string_view text, const std::vector<SiteTag>& tags) {
  std::string out;
  std::size_t copied = 0;
  // The search goes on in `text`, not in `out`, so the text just put back is not searched again.
  while (auto found = find_tag_placeholder(text, copied, tags.size())) {
    out += text.substr(copied, found->begin - copied);
    out += tags[found->tag].original;
    copied = found->end;
  }
  out += text.substr(copied);
  return out;
}

std::string site_tag_chip(const SiteTag& tag) {
  // Labels hold only name characters, so they need no escaping.
  return "<span class=\"shortcode\">" + tag.label + "</span>";
}

std::optional<std::vector<std::pair<std::string, std::string>>> shortcode_params(
    std::string_view original) {
  std::string_view inside;
  if ((original.starts_with("{{<") && original.ends_with(">}}")) ||
      (original.starts_with("{{%") && original.ends_with("%}}")))
    inside = original.substr(3, original.size() - 6);
  else
    return std::nullopt;
  std::size_t at = skip_spaces(inside, 0);
  // Checked before the name is skipped, because the slash is a name character and would be skipped
  // with it.
  if (at < inside.size() && inside[at] == '/') return std::nullopt;
  while (at < inside.size() && is_name_char(inside[at])) ++at;
  std::vector<std::pair<std::string, std::string>> params;
  // `at` may stand one past the end here, after an unclosed quote for example, hence the
  // comparison with "<".
  while ((at = skip_spaces(inside, at)) < inside.size()) {
    const std::size_t start = at;
    while (at < inside.size() && is_name_char(inside[at])) ++at;
    // The "=" must touch the name. For `src="a.png" wide`, src is kept with the value a.png, while
    // wide is read and dropped as positional.
    const bool named = at > start && at < inside.size() && inside[at] == '=';
    const std::string name(inside.substr(start, at - start));
    if (named) ++at;
    std::string value;
    if (at < inside.size() && inside[at] == '"') {
      // A quoted string: a backslash keeps the next character.
      for (++at; at < inside.size() && inside[at] != '"'; ++at) {
        if (inside[at] == '\\' && at + 1 < inside.size()) ++at;
        value += inside[at];
      }
      ++at;
    } else if (at < inside.size() && inside[at] == '`') {
      // Between backquotes a backslash is an ordinary character. An unclosed value runs to the end
      // of the inside.
      const std::size_t close = inside.find('`', at + 1);
      const std::size_t end = close == std::string_view::npos ? inside.size() : close;
      value = std::string(inside.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      const std::size_t value_start = at;
      while (at < inside.size() && !is_space(inside[at]) && inside[at] != '\n' &&
             inside[at] != '\r')
        ++at;
      value = std::string(inside.substr(value_start, at - value_start));
      // An empty value steps over the blank that ended it: `alt= width=3` gives alt an empty
      // string and width 3.
      if (at == value_start) ++at;
    }
    if (named) params.emplace_back(name, std::move(value));
  }
  return params;
}

}  // namespace quillmoor
