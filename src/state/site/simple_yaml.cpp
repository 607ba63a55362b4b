#include "state/site/simple_yaml.h"

#include <algorithm>
#include <array>

#include "state/text/text.h"

namespace quillmoor {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
// YAML leaves an implicit key of more than 1024 characters out; no front matter key comes
// near this.
constexpr std::size_t kMaxKeySize = 256;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_key_start(char c) {
  return is_ascii_alnum(c) || c == '_';
}

bool is_key_char(char c) {
  return is_key_start(c) || c == '-';
}

bool is_beyond_ascii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

bool is_plain_start(char c) {
  return is_key_start(c) || is_beyond_ascii(c);
}

bool is_null_word(std::string_view s) {
  return s == "null" || s == "Null" || s == "NULL";
}

// Characters a plain scalar may hold after its first one, besides those it may start with
// and the colon that comes before a letter, digit or slash. In a flow sequence yaml-cpp ends
// an item at a comma or a question mark, and the quotes are left to it.
bool is_block_plain_char(char c) {
  static constexpr std::string_view kMore = " -_.,/+()!?&*%@$^=~;'\"\\`|<>";
  return is_plain_start(c) || kMore.find(c) != kNone;
}

bool is_flow_plain_char(char c) {
  static constexpr std::string_view kMore = " -_./+()!&*%@$^=~;\\|<>";
  return is_plain_start(c) || kMore.find(c) != kNone;
}

// Whether every character of `text` is one the quick reader takes: well-formed UTF-8
// without tabs or control characters, where a carriage return stands only before a line
// feed or at the end, and without the characters that some YAML readers take for a line
// break or a byte-order mark (C1 controls, U+2028, U+2029, U+FEFF).
bool has_only_simple_characters(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    if (c == '\n') continue;
    if (c == '\r') {
      if (i + 1 < size && text[i + 1] != '\n') return false;
      continue;
    }
    if (c < 0x80) return false;
    // Well-formed UTF-8 holds the continuation bytes after each of these leading bytes.
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    if (c == 0xE2 && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
      return false;
    if (c == 0xEF && text[i + 1] == '\xBB' && text[i + 2] == '\xBF') return false;
  }
  return true;
}

std::size_t skip_spaces(std::string_view line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

// Past the double-quoted text that opens at `at`, or kNone; `out` takes its text.
std::size_t double_quoted_end(std::string_view line, std::size_t at, std::string* out) {
  const std::size_t close = line.find_first_of("\"\\", at + 1);
  if (close == kNone || line[close] != '"') return kNone;
  if (out) out->assign(line.substr(at + 1, close - at - 1));
  return close + 1;
}

// Past the single-quoted text that opens at `at`, or kNone; `out` takes its text.
std::size_t single_quoted_end(std::string_view line, std::size_t at, std::string* out) {
  if (out) out->clear();
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] != '\'') continue;
    if (i + 1 < line.size() && line[i + 1] == '\'') {
      if (out) out->append(line.substr(at + 1, i + 1 - (at + 1)));
      at = ++i;
      continue;
    }
    if (out) out->append(line.substr(at + 1, i - (at + 1)));
    return i + 1;
  }
  return kNone;
}

// Past the plain scalar that starts at `at` and the blanks after it, or kNone when it is
// none the quick reader takes; `out` takes its text.
template <bool Flow>
std::size_t plain_end(std::string_view line, std::size_t at, std::string* out) {
  if (!is_plain_start(line[at])) return kNone;
  std::size_t end = at + 1;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    if (Flow ? is_flow_plain_char(c) : is_block_plain_char(c)) continue;
    if (c == ':' && !Flow && end + 1 < line.size() &&
        (is_ascii_alnum(line[end + 1]) || line[end + 1] == '/'))
      continue;
    break;
  }
  std::size_t last = end;
  while (line[last - 1] == ' ') --last;
  const std::string_view text = line.substr(at, last - at);
  if (is_null_word(text)) return kNone;
  if (out) out->assign(text);
  return end;
}

// One scalar of a flow sequence at `at`, or kNone; `out` takes its text.
std::size_t item_end(std::string_view line, std::size_t at, std::string* out) {
  if (at >= line.size()) return kNone;
  if (line[at] == '"') return double_quoted_end(line, at, out);
  if (line[at] == '\'') return single_quoted_end(line, at, out);
  return plain_end<true>(line, at, out);
}

// Past the flow sequence that opens at `at`, or kNone; `out` takes its items joined as the
// YAML reader joins them.
std::size_t sequence_end(std::string_view line, std::size_t at, std::string* out) {
  if (out) out->clear();
  std::size_t pos = skip_spaces(line, at + 1);
  if (pos < line.size() && line[pos] == ']') return pos + 1;
  std::string item;
  while (true) {
    pos = item_end(line, pos, out ? &item : nullptr);
    if (pos == kNone) return kNone;
    if (out) {
      if (!out->empty()) *out += ", ";
      *out += item;
    }
    pos = skip_spaces(line, pos);
    if (pos >= line.size()) return kNone;
    if (line[pos] == ']') return pos + 1;
    if (line[pos] != ',') return kNone;
    pos = skip_spaces(line, pos + 1);
  }
}

// Whether `value`, what follows a key's colon and spaces to the end of its line, is a
// value the quick reader takes; `out` takes its text.
bool read_value(std::string_view value, std::string* out) {
  std::size_t end = kNone;
  switch (value.front()) {
    case '"':
      end = double_quoted_end(value, 0, out);
      break;
    case '\'':
      end = single_quoted_end(value, 0, out);
      break;
    case '[':
      end = sequence_end(value, 0, out);
      break;
    default:
      end = plain_end<false>(value, 0, out);
  }
  return end != kNone && skip_spaces(value, end) == value.size();
}

// The lines of `front_matter`, read into `found`, whose values are all empty; false when
// a line is not simple, however far the reading went.
bool read_lines(std::string_view front_matter, std::span<const std::string_view> keys,
                std::span<std::optional<std::string>> found) {
  if (!has_only_simple_characters(front_matter)) return false;
  std::array<std::string_view, kMaxSimpleEntries> seen;
  std::size_t entries = 0;
  for (std::size_t start = 0; start <= front_matter.size();) {
    const std::size_t end = std::min(front_matter.find('\n', start), front_matter.size());
    std::string_view line = front_matter.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(' ') == kNone) continue;
    if (!is_key_start(line.front())) return false;
    std::size_t colon = 1;
    while (colon < line.size() && is_key_char(line[colon])) ++colon;
    if (colon == line.size() || line[colon] != ':' || colon > kMaxKeySize) return false;
    const std::string_view key = line.substr(0, colon);
    if (is_null_word(key)) return false;
    if (colon + 1 == line.size() || line[colon + 1] != ' ') return false;
    if (entries == seen.size() ||
        std::find(seen.begin(), seen.begin() + entries, key) != seen.begin() + entries)
      return false;
    seen[entries++] = key;
    const std::size_t at = skip_spaces(line, colon + 1);
    if (at == line.size()) return false;
    const std::size_t wanted =
        static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    if (!read_value(line.substr(at), wanted < keys.size() ? &found[wanted].emplace() : nullptr))
      return false;
    // A key asked for twice gets the value twice.
    for (std::size_t i = wanted + 1; i < keys.size(); ++i)
      if (keys[i] == key) found[i] = found[wanted];
  }
  return entries > 0;
}

}  // namespace

bool read_simple_yaml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                             std::span<std::optional<std::string>> found) {
  std::fill(found.begin(), found.end(), std::nullopt);
  if (read_lines(front_matter, keys, found)) return true;
  std::fill(found.begin(), found.end(), std::nullopt);
  return false;
}

}  // namespace quillmoor
