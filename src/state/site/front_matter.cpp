#include "state/site/front_matter.h"

#include <fmt/format.h>
#include <toml++/toml.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "core/ascii.h"
#include "state/site/simple_yaml.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters of `text` from `from` to `to`, both within it. The readers below run over
// every file at start-up, and know their positions to be inside the text.
std::string_view part(std::string_view text, size_t from, size_t to) {
  return {text.data() + from, to - from};
}

// A line of a text: where it starts, where its line feed is (or the text ends), and its
// characters without the line ending.
struct Line {
  size_t start = 0;
  size_t end = 0;
  std::string_view text;
};

Line line_at(std::string_view text, size_t start) {
  const size_t end = std::min(text.find('\n', start), text.size());
  const size_t chars = end > start && text[end - 1] == '\r' ? end - 1 : end;
  return {start, end, part(text, start, chars)};
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Where a line sets a key: the key without its quotes, and where its value starts after the
// separator and the blanks that follow it.
struct KeyLine {
  std::string_view key;
  size_t value = 0;
};

// The one key matcher of both line formats. `line` is not empty and starts where the key
// may start; a key is quoted with " or ', or is what precedes the separator without
// trailing blanks. Blanks may stand between the key and the separator.
std::optional<KeyLine> key_before(std::string_view line, char separator) {
  size_t key = 0;
  size_t key_end = 0;
  size_t sign = 0;
  if (line.front() == '"' || line.front() == '\'') {
    key_end = line.find(line.front(), 1);
    if (key_end == std::string_view::npos) return std::nullopt;
    key = 1;
    sign = key_end + 1;
    while (sign < line.size() && is_ascii_blank(line[sign])) ++sign;
    if (sign == line.size() || line[sign] != separator) return std::nullopt;
  } else {
    sign = line.find(separator);
    if (sign == std::string_view::npos) return std::nullopt;
    key_end = sign;
    while (key_end > 0 && is_ascii_blank(line[key_end - 1])) --key_end;
    if (key_end == 0) return std::nullopt;
  }
  size_t value = sign + 1;
  while (value < line.size() && is_ascii_blank(line[value])) ++value;
  return KeyLine{part(line, key, key_end), value};
}

bool is_list_item(std::string_view line) {
  return line.starts_with('-') && (line.size() == 1 || is_ascii_blank(line[1]));
}

// A YAML key line starts the line, and is no comment or list item.
std::optional<KeyLine> yaml_key_line(std::string_view line) {
  if (line.empty() || is_ascii_blank(line.front()) || line.front() == '#' || is_list_item(line))
    return std::nullopt;
  return key_before(line, ':');
}

bool is_ascii_blank_or_dash_or_break(char c) {
  return c == ' ' || c == '\t' || c == '-' || c == '\r' || c == '\n';
}

// Whether a YAML line belongs to the block of the key line above it.
bool is_yaml_block_line(std::string_view line) {
  return line.empty() || is_ascii_blank(line.front()) || is_list_item(line);
}

bool is_toml_table(std::string_view line) {
  return trim_ascii_blanks_left(line).starts_with('[');
}

// A TOML key may be indented.
std::optional<KeyLine> toml_key_line(std::string_view line) {
  const size_t indent = line.size() - trim_ascii_blanks_left(line).size();
  if (indent == line.size() || line[indent] == '#' || line[indent] == '[') return std::nullopt;
  auto found = key_before(line.substr(indent), '=');
  if (found) found->value += indent;
  return found;
}

// Where the TOML value that starts at `pos` ends: the line feed (or the end of the text)
// after its last line, past the lines of an open bracket or of a multi-line string.
size_t toml_value_end(std::string_view text, size_t pos) {
  int depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\n' && depth == 0) return pos;
    if (c == '#') {
      pos = std::min(text.find('\n', pos), text.size());
      continue;
    }
    if (c == '"' || c == '\'') {
      const std::string triple(3, c);
      if (text.substr(pos).starts_with(triple)) {
        const size_t close = text.find(triple, pos + 3);
        pos = close == std::string_view::npos ? text.size() : close + 3;
        continue;
      }
      size_t at = pos + 1;
      while (at < text.size() && text[at] != c && text[at] != '\n')
        at += c == '"' && text[at] == '\\' ? 2 : 1;
      pos = at < text.size() && text[at] == c ? at + 1 : at;
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && depth > 0) --depth;
    ++pos;
  }
  return text.size();
}

// Where the text quoted by `value`'s first character closes, or npos: a double-quoted text
// has backslash escapes, and in YAML a single-quoted one writes its quote twice.
size_t closing_quote(std::string_view value, bool toml) {
  const char quote = value.front();
  for (size_t at = 1; at < value.size(); ++at) {
    if (quote == '"' && value[at] == '\\') {
      ++at;
    } else if (value[at] == quote) {
      if (quote == '\'' && !toml && at + 1 < value.size() && value[at + 1] == '\'') {
        ++at;
        continue;
      }
      return at;
    }
  }
  return std::string_view::npos;
}

// The value proper on a key line: a quoted text through its closing quote, otherwise the
// value before a comment, without trailing blanks.
std::string_view written_part(std::string_view value, bool toml) {
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const size_t close = closing_quote(value, toml);
    if (close != std::string_view::npos) return part(value, 0, close + 1);
  }
  size_t end = value.find('#');
  while (end != std::string_view::npos && end > 0 && !is_ascii_blank(value[end - 1]))
    end = value.find('#', end + 1);
  return trim_ascii_blanks_right(part(value, 0, std::min(end, value.size())));
}

size_t skip_json_space(std::string_view text, size_t pos) {
  return std::min(text.find_first_not_of(" \t\r\n", pos), text.size());
}

// Past the JSON string whose opening quote is at `pos`, or npos.
size_t json_string_end(std::string_view text, size_t pos) {
  for (size_t at = pos + 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// Past the JSON value at `pos`, or npos: a string, an object or an array through its closing
// bracket, or a run of other characters (a number, true, false, null). What an object or an
// array holds is left to the JSON reader.
size_t json_value_end(std::string_view text, size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  if (text[pos] == '"') return json_string_end(text, pos);
  if (text[pos] == '{' || text[pos] == '[') {
    int depth = 0;
    for (size_t at = pos; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '"') {
        at = json_string_end(text, at);
        if (at == std::string_view::npos) return at;
        --at;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return at + 1;
      }
    }
    return std::string_view::npos;
  }
  const size_t end = std::min(text.find_first_of(",}] \t\r\n", pos), text.size());
  return end == pos ? std::string_view::npos : end;
}

// A member of a JSON object: where its key's opening quote, its key's end, its value and
// its value's end are.
struct JsonMember {
  size_t key = 0;
  size_t key_end = 0;
  size_t value = 0;
  size_t value_end = 0;
};

// The member that follows the opening brace (`first`) or the previous member's value, which
// ends at `pos`.
std::optional<JsonMember> json_member_after(std::string_view text, size_t pos, bool first) {
  pos = skip_json_space(text, pos);
  if (!first) {
    if (pos >= text.size() || text[pos] != ',') return std::nullopt;
    pos = skip_json_space(text, pos + 1);
  }
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  JsonMember member{.key = pos, .key_end = json_string_end(text, pos)};
  if (member.key_end == std::string_view::npos) return std::nullopt;
  const size_t colon = skip_json_space(text, member.key_end);
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  member.value = skip_json_space(text, colon + 1);
  member.value_end = json_value_end(text, member.value);
  if (member.value_end == std::string_view::npos) return std::nullopt;
  return member;
}

// The closing brace of the JSON object that opens at `open` when its members are well
// formed, npos otherwise (as for a Markdown text that starts with a brace).
size_t json_object_close(std::string_view text, size_t open) {
  size_t pos = open + 1;
  for (bool first = true;; first = false) {
    const auto member = json_member_after(text, pos, first);
    if (!member) break;
    pos = member->value_end;
  }
  pos = skip_json_space(text, pos);
  return pos < text.size() && text[pos] == '}' ? pos : std::string_view::npos;
}

}  // namespace

FrontMatterEntries::iterator::iterator(std::string_view text, FrontMatterFormat format)
    : m_text(text), m_format(format) {
  if (format == FrontMatterFormat::None) {
    m_done = true;
    return;
  }
  // The first JSON member follows the opening brace.
  if (format == FrontMatterFormat::Json) m_next = 1;
  advance();
}

void FrontMatterEntries::iterator::advance() {
  if (m_format == FrontMatterFormat::Json) return advance_json();
  const bool toml = m_format == FrontMatterFormat::Toml;
  while (m_next <= m_text.size()) {
    const Line line = line_at(m_text, m_next);
    if (toml && is_toml_table(line.text)) break;
    const auto key_line = toml ? toml_key_line(line.text) : yaml_key_line(line.text);
    if (!key_line) {
      m_next = line.end + 1;
      continue;
    }
    // The end of the entry's last line that is not blank.
    size_t last = line.end;
    if (toml) {
      last = toml_value_end(m_text, line.start + key_line->value);
      m_next = last + 1;
    } else {
      m_next = line.end + 1;
      // Most key lines are followed by another: its first character tells.
      while (m_next < m_text.size() && is_ascii_blank_or_dash_or_break(m_text[m_next])) {
        const Line next = line_at(m_text, m_next);
        if (!is_yaml_block_line(next.text)) break;
        if (!is_blank(next.text)) last = next.end;
        m_next = next.end + 1;
      }
    }
    const std::string_view value = part(line.text, key_line->value, line.text.size());
    std::string_view written = written_part(value, toml);
    if (last > line.end) {
      const size_t from = line.start + key_line->value;
      written = part(m_text, from, m_text[last - 1] == '\r' ? last - 1 : last);
    }
    // A line after the first goes with the line break before it; the first, with the one
    // after it.
    const size_t from = line.start > 0 ? line.start - 1 : 0;
    const size_t to = line.start > 0 ? last : std::min(last + 1, m_text.size());
    m_entry = {.key = key_line->key,
               .line = line.text,
               .value = value,
               .written = written,
               .extent = part(m_text, from, to)};
    return;
  }
  m_next = std::min(m_next, m_text.size());
  m_done = true;
}

void FrontMatterEntries::iterator::advance_json() {
  const auto member = json_member_after(m_text, m_next, m_next == 1);
  if (!member) {
    m_done = true;
    return;
  }
  const std::string_view value = m_text.substr(member->value, member->value_end - member->value);
  m_entry = {.key = m_text.substr(member->key + 1, member->key_end - member->key - 2),
             .line = m_text.substr(member->key, member->value_end - member->key),
             .value = value,
             .written = value,
             .extent = m_text.substr(m_next, member->value_end - m_next)};
  m_next = member->value_end;
}

FrontMatter FrontMatter::parse(std::string_view text) {
  FrontMatter parsed;
  parsed.m_text = text;
  size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  for (size_t end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1)
    if (!is_blank(text.substr(pos, end - pos))) break;
  const std::string_view rest = text.substr(pos);
  FrontMatterFormat format = FrontMatterFormat::None;
  size_t closing = std::string_view::npos;
  size_t fence = 3;
  if (rest.starts_with("---") || rest.starts_with("+++")) {
    const bool yaml = rest.front() == '-';
    format = yaml ? FrontMatterFormat::Yaml : FrontMatterFormat::Toml;
    closing = text.find(yaml ? "\n---" : "\n+++", pos + 3);
    if (closing != std::string_view::npos) ++closing;
  } else if (rest.starts_with('{')) {
    format = FrontMatterFormat::Json;
    closing = json_object_close(text, pos);
    fence = 1;
  }
  const bool found = closing != std::string_view::npos;
  const size_t line_feed = text.find('\n', found ? pos : 0);
  if (line_feed != std::string_view::npos && line_feed > 0 && text[line_feed - 1] == '\r')
    parsed.m_line_ending = "\r\n";
  if (!found) return parsed;
  parsed.m_format = format;
  parsed.m_opening = pos;
  parsed.m_closing = closing;
  parsed.m_body = std::min(text.find_first_not_of('\n', closing + fence), text.size());
  return parsed;
}

std::string_view FrontMatter::front_matter() const {
  switch (m_format) {
    case FrontMatterFormat::None:
      return {};
    case FrontMatterFormat::Json:
      return m_text.substr(m_opening, m_closing + 1 - m_opening);
    case FrontMatterFormat::Yaml:
    case FrontMatterFormat::Toml:
      break;
  }
  // Up to the line feed that precedes the closing fence.
  return m_text.substr(m_opening + 3, m_closing - 1 - (m_opening + 3));
}

std::optional<FrontMatterEntry> FrontMatter::find(std::string_view key) const {
  for (const FrontMatterEntry& entry : entries())
    if (entry.key == key) return entry;
  return std::nullopt;
}

namespace {

bool starts_with_line_break(std::string_view written) {
  return written.starts_with('\n') || written.starts_with("\r\n");
}

// A key line that sets `key` to `written`, ended by `line_ending`.
std::string key_line_text(std::string_view key, std::string_view separator,
                          std::string_view written, std::string_view line_ending) {
  return fmt::format("{}{}{}{}{}", key, separator, starts_with_line_break(written) ? "" : " ",
                     written, line_ending);
}

}  // namespace

std::string FrontMatter::with(std::span<const FrontMatterChange> changes) const {
  struct Piece {
    size_t from;
    size_t to;
    std::string text;
  };
  std::vector<Piece> pieces;
  std::vector<bool> seen(changes.size(), false);
  const auto at = [this](std::string_view view) {
    return static_cast<size_t>(view.data() - m_text.data());
  };
  const bool json = m_format == FrontMatterFormat::Json;
  const char separator = m_format == FrontMatterFormat::Toml ? '=' : ':';
  std::optional<FrontMatterEntry> last;
  auto entry = entries().begin();
  for (; entry != std::default_sentinel; ++entry) {
    last = *entry;
    const auto change = std::ranges::find(changes, entry->key, &FrontMatterChange::key);
    if (change == changes.end()) continue;
    const size_t i = static_cast<size_t>(change - changes.begin());
    if (seen[i]) {
      const size_t from = at(entry->extent);
      pieces.push_back({from, from + entry->extent.size(), {}});
      continue;
    }
    seen[i] = true;
    const size_t end = at(entry->written) + entry->written.size();
    size_t from = at(entry->written);
    if (!json && starts_with_line_break(change->written)) {
      // A value that starts on the next line leaves no blank after the separator.
      while (is_ascii_blank(m_text[from - 1])) --from;
      pieces.push_back({from, end, std::string(change->written)});
      continue;
    }
    // YAML needs a blank after its colon; TOML is written alike.
    const bool bare = !json && m_text[from - 1] == separator;
    pieces.push_back({from, end, fmt::format("{}{}", bare ? " " : "", change->written)});
  }

  std::string added;
  size_t where = m_closing;
  if (!json) {
    for (size_t i = 0; i < changes.size(); ++i)
      if (!seen[i])
        added += key_line_text(changes[i].key, separator == '=' ? " =" : ":", changes[i].written,
                               m_line_ending);
    // Keys after a TOML table header belong to that table. A header on the opening fence's
    // line keeps it there, and the keys go on the lines after the fence.
    if (entry.m_next < front_matter().size()) {
      where = at(front_matter()) + entry.m_next;
      if (entry.m_next == 0 && !added.empty()) added = std::string(m_line_ending) + added;
    }
  } else {
    // A member goes after the last one, on a line of its own indented alike where the last
    // one has a line of its own.
    where = m_opening + 1;
    bool own_line = true;
    std::string_view indent = "  ";
    if (last) {
      const size_t key = at(last->line);
      where = key + last->line.size();
      size_t start = key;
      while (start > 0 && is_ascii_blank(m_text[start - 1])) --start;
      own_line = start > 0 && m_text[start - 1] == '\n';
      indent = m_text.substr(start, key - start);
    }
    for (size_t i = 0; i < changes.size(); ++i) {
      if (seen[i]) continue;
      if (last || !added.empty()) added += ',';
      added +=
          fmt::format("{}\"{}\": {}", own_line ? fmt::format("{}{}", m_line_ending, indent) : " ",
                      changes[i].key, changes[i].written);
    }
    if (!last && !added.empty() && front_matter().find('\n') == std::string_view::npos)
      added += m_line_ending;
  }
  if (!added.empty()) pieces.push_back({where, where, std::move(added)});

  std::ranges::stable_sort(pieces, {}, &Piece::from);
  std::string out;
  out.reserve(m_text.size() + 64);
  size_t pos = 0;
  for (const Piece& piece : pieces) {
    out.append(m_text.substr(pos, piece.from - pos));
    out.append(piece.text);
    pos = piece.to;
  }
  out.append(m_text.substr(pos));
  return out;
}

FrontMatterParts find_front_matter(std::string_view text) {
  const FrontMatter parsed = FrontMatter::parse(text);
  return {parsed.front_matter(), parsed.body(), parsed.format()};
}

std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text) {
  const FrontMatterParts parts = find_front_matter(text);
  return {parts.front_matter, parts.body};
}

namespace {

std::string_view field_value(std::string_view rest) {
  rest = trim_unicode_space(rest);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return rest;
}

// The line reader: the value after the separator of the first key line of each of `keys`,
// without its line ending.
void find_field_lines(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string_view>> found) {
  std::ranges::fill(found, std::nullopt);
  size_t missing = keys.size();
  for (auto entry = FrontMatterEntries(front_matter, FrontMatterFormat::Yaml).begin();
       missing > 0 && entry != std::default_sentinel; ++entry) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!found[i] && entry->key == keys[i]) {
        found[i] = entry->value;
        --missing;
      }
    }
  }
}

// Whether the rest of a field line is a text between double quotes without inner quotes, as
// the program writes its titles: what lies between the quotes is meant as it stands, where
// YAML would read a backslash as an escape and a carriage return as a line break.
bool is_literal_quoted(std::string_view rest) {
  const std::string_view value = trim_ascii_blanks(rest);
  return value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
         value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
}

}  // namespace

void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string_view>> found) {
  find_field_lines(front_matter, keys, found);
  for (auto& value : found)
    if (value) value = field_value(*value);
}

std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key) {
  const auto found = front_matter_fields(front_matter, std::array{key});
  if (!found[0]) return std::nullopt;
  return std::string(*found[0]);
}

namespace {

// `value` between double quotes with the escapes YAML and TOML share.
std::string escaped_double_quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          out += fmt::format("\\u{:04X}", byte);
        else
          out += c;
    }
  }
  return out + '"';
}

}  // namespace

std::string front_matter_text(FrontMatterFormat format, std::string_view value,
                              std::string_view line_ending) {
  switch (format) {
    case FrontMatterFormat::Json:
      return nlohmann::json(std::string(value))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case FrontMatterFormat::Toml:
      return escaped_double_quoted(value);
    case FrontMatterFormat::None:
    case FrontMatterFormat::Yaml:
      break;
  }
  // YAML keeps a tab between quotes as it stands.
  const bool control = std::ranges::any_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
  if (!control && value.find_first_of("\"\\") == std::string_view::npos)
    return fmt::format("\"{}\"", value);
  if (!control) {
    // A single-quoted YAML scalar has no escapes: what lies between the quotes is the text,
    // its quote written twice.
    std::string quoted = "'";
    for (const char c : value)
      quoted += c == '\'' ? std::string_view("''") : std::string_view(&c, 1);
    return quoted + '\'';
  }
  // The readers take a double-quoted text without inner quotes on the key's line as it
  // stands, as the program has always written its titles: escapes go on the next line.
  std::string escaped = escaped_double_quoted(value);
  if (value.find('"') != std::string_view::npos) return escaped;
  return fmt::format("{}  {}", line_ending, escaped);
}

std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value, bool quoted) {
  const FrontMatter parsed = FrontMatter::parse(text);
  const std::string_view end = parsed.line_ending();
  const std::string written =
      quoted ? front_matter_text(parsed.format(), value, end) : std::string(value);
  if (!parsed.found())
    return fmt::format("---{}{}---{}{}", end, key_line_text(key, ":", written, end), end, text);
  int entries = 0;
  bool holds = false;
  for (const FrontMatterEntry& entry : parsed.entries()) {
    if (entry.key != key) continue;
    if (++entries == 1) holds = field_value(entry.value) == value;
  }
  if (entries == 1 && holds) return std::string(text);
  const FrontMatterChange change{key, written};
  return parsed.with(std::span(&change, 1));
}

namespace {

bool has_control_byte(std::string_view s) {
  return std::ranges::any_of(s, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

bool is_null_word(std::string_view s) {
  return s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// A value after `key:` that YAML reads as the line reader does: a plain scalar, or a
// double-quoted one without escapes or inner quotes. An empty value is YAML's null.
bool is_plain_value(std::string_view after_colon) {
  if (after_colon.empty() || (after_colon.front() != ' ' && after_colon.front() != '\t'))
    return false;
  const std::string_view value = trim_ascii_blanks(after_colon);
  // yaml-cpp does not keep every run of tabs inside a plain scalar as it stands.
  if (value.empty() || has_control_byte(value) || value.find('\t') != std::string_view::npos ||
      is_null_word(value))
    return false;
  // The line reader also trims Unicode white space that YAML keeps.
  if (trim_unicode_space(value).size() != value.size()) return false;
  if (value.front() == '"')
    return value.size() >= 2 && value.back() == '"' &&
           value.substr(1, value.size() - 2).find_first_of("\"\\") == std::string_view::npos;
  static constexpr std::string_view kIndicators = "[]{}#&*!|>'\"%@`,";
  if (kIndicators.find(value.front()) != std::string_view::npos) return false;
  if ((value.front() == '-' || value.front() == '?' || value.front() == ':') &&
      (value.size() == 1 || value[1] == ' ' || value[1] == '\t'))
    return false;
  return value.back() != ':' && value.back() != '"' && value.find(": ") == std::string_view::npos &&
         value.find(":\t") == std::string_view::npos &&
         value.find(" #") == std::string_view::npos && value.find("\t#") == std::string_view::npos;
}

bool is_plain_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // yaml-cpp stops at control bytes, comments included, and refuses a tab where it looks
  // for the indentation, even on a blank line.
  if (has_control_byte(line)) return false;
  if (is_blank(line)) return line.find('\t') == std::string_view::npos;
  if (line.front() == '#') return true;
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos || line.front() == '-' || line.front() == '.' ||
      !std::all_of(line.begin(), line.begin() + colon, is_key_char))
    return false;
  return is_plain_value(line.substr(colon + 1));
}

// A value as the page shows it: the line break that ends a block scalar goes, while the
// spaces a quoted value holds stay, as the line reader keeps them.
std::optional<std::string> trimmed(std::string_view text) {
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

// A scalar as text, its bytes that are not UTF-8 read as Latin-1 as yaml_scalar_text reads
// them: yaml-cpp decodes the escapes \N and \_ to the single bytes 0x85 and 0xA0.
std::string yaml_text(const std::string& scalar) {
  return to_valid_utf8(scalar, IllFormedBytes::Latin1);
}

// Reads the values of the wanted top-level keys of a YAML mapping from the parser's events,
// without building its tree: a scalar as its text, a list as its scalar items joined by
// ", ", anything else as no value. Aliases are refused: yaml-cpp makes every alias the node
// it names, so that a small text of lists of aliases to lists holds billions of items.
// Whatever is refused or does not parse throws a YAML::Exception.
class YamlValueEvents final : public YAML::EventHandler {
 public:
  YamlValueEvents(std::span<const std::string_view> keys,
                  std::span<std::optional<std::string>> values)
      : m_keys(keys), m_values(values), m_seen(keys.size(), false) {}

  // Whether the document was a mapping, once the parser is done.
  bool is_map() const { return m_is_map; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { leaf(mark, nullptr); }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override {
    throw YAML::ParserException(mark, "aliases are not read");
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                const std::string& value) override {
    leaf(mark, &value);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    open(mark, /*sequence=*/true);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    open(mark, /*sequence=*/false);
  }
  void OnMapEnd() override { close(); }

 private:
  // Depth 1 holds the entries of the top-level mapping, key and value in turn; depth 2 the
  // items of a list being joined.
  void leaf(const YAML::Mark& mark, const std::string* scalar) {
    if (m_depth == 0) throw YAML::ParserException(mark, "not a mapping");
    if (m_depth == 2 && m_joining && scalar) {
      if (!m_joined.empty()) m_joined += ", ";
      m_joined += *trimmed(yaml_text(*scalar));
    }
    if (m_depth != 1) return;
    if (m_at_key) {
      m_named = scalar != nullptr;
      if (scalar) m_key = *scalar;
    } else if (scalar) {
      take(trimmed(yaml_text(*scalar)));
    } else {
      take(std::nullopt);
    }
    m_at_key = !m_at_key;
  }

  void open(const YAML::Mark& mark, bool sequence) {
    if (m_depth == 0) {
      if (sequence) throw YAML::ParserException(mark, "not a mapping");
      m_is_map = true;
    } else if (m_depth == 1 && m_at_key) {
      m_named = false;
    } else if (m_depth == 1 && sequence) {
      m_joining = true;
      m_joined.clear();
    } else if (m_depth == 1) {
      take(std::nullopt);
    }
    ++m_depth;
  }

  void close() {
    if (--m_depth != 1) return;
    if (m_joining) take(std::move(m_joined));
    m_joining = false;
    m_at_key = !m_at_key;
  }

  // The value of the entry whose key was read last. The first of repeated keys counts, as
  // it does for the line reader.
  void take(std::optional<std::string> value) {
    if (!m_named) return;
    for (size_t i = 0; i < m_keys.size(); ++i) {
      if (m_seen[i] || m_key != m_keys[i]) continue;
      m_seen[i] = true;
      m_values[i] = value;
    }
  }

  std::span<const std::string_view> m_keys;
  std::span<std::optional<std::string>> m_values;
  std::vector<bool> m_seen;
  int m_depth = 0;
  bool m_is_map = false;
  bool m_at_key = true;
  // Whether the last key read is a scalar, whose text is `m_key`.
  bool m_named = false;
  std::string m_key;
  bool m_joining = false;
  std::string m_joined;
};

std::optional<std::string> toml_display(const toml::node& node) {
  if (const auto* text = node.as_string()) return trimmed(text->get());
  if (const auto* list = node.as_array()) {
    std::string joined;
    for (const toml::node& item : *list) {
      const auto text = item.is_array() || item.is_table() ? std::nullopt : toml_display(item);
      if (!text) continue;
      if (!joined.empty()) joined += ", ";
      joined += *text;
    }
    return joined;
  }
  if (node.is_table()) return std::nullopt;
  // Numbers, booleans, dates and times as TOML writes them.
  std::ostringstream out;
  node.visit([&out](const auto& value) {
    if constexpr (!toml::is_table<decltype(value)> && !toml::is_array<decltype(value)>)
      out << value;
  });
  return out.str();
}

void read_toml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string>> found) {
  try {
    const toml::table table = toml::parse(front_matter);
    for (size_t i = 0; i < keys.size(); ++i)
      if (const toml::node* node = table.get(keys[i])) found[i] = toml_display(*node);
  } catch (const toml::parse_error&) {
  }
}

std::optional<std::string> json_display(std::string_view written) {
  const auto value = nlohmann::json::parse(written, nullptr, false);
  if (value.is_discarded() || value.is_null() || value.is_object()) return std::nullopt;
  if (value.is_string()) return trimmed(value.get_ref<const std::string&>());
  if (!value.is_array()) return std::string(written);
  std::string joined;
  for (const auto& item : value) {
    if (item.is_null() || item.is_object() || item.is_array()) continue;
    if (!joined.empty()) joined += ", ";
    joined += item.is_string() ? *trimmed(item.get_ref<const std::string&>()) : item.dump();
  }
  return joined;
}

// The first member of each key counts, as the first line does for the line reader.
void read_json_values(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string>> found) {
  std::vector<bool> seen(keys.size(), false);
  for (const FrontMatterEntry& entry : FrontMatterEntries(front_matter, FrontMatterFormat::Json)) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (seen[i] || entry.key != keys[i]) continue;
      seen[i] = true;
      found[i] = json_display(entry.written);
    }
  }
}

// Calls `use` with `count` empty views, kept on the stack for the few keys a reader asks for.
template <class F>
void with_views(size_t count, F&& use) {
  constexpr size_t kOnStack = 16;
  if (count <= kOnStack) {
    std::array<std::optional<std::string_view>, kOnStack> views;
    use(std::span(views).first(count));
  } else {
    std::vector<std::optional<std::string_view>> views(count);
    use(std::span(views));
  }
}

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool has_only_plain_lines(std::string_view front_matter) {
  // YAML reads ill-formed bytes as Latin-1 characters, which the line reader leaves as they are.
  if (!is_valid_utf8(front_matter)) return false;
  size_t start = 0;
  while (start <= front_matter.size()) {
    const size_t end = std::min(front_matter.find('\n', start), front_matter.size());
    if (!is_plain_line(front_matter.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool read_yaml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string>> found) {
  // yaml-cpp reports every problem, including nesting too deep, as an exception.
  try {
    // The front matter of a file with CRLF line endings ends in a carriage return, which
    // yaml-cpp refuses after a quoted value unless a line feed follows it.
    std::string yaml(front_matter);
    if (yaml.ends_with('\r')) yaml += '\n';
    std::istringstream in(std::move(yaml));
    YAML::Parser parser(in);
    std::vector<std::optional<std::string>> values(keys.size());
    YamlValueEvents events(keys, values);
    parser.HandleNextDocument(events);
    if (!events.is_map()) return false;
    std::ranges::move(values, found.begin());
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

namespace {

// The length of the longest start of `text` within `limit` bytes that ends between two
// UTF-8 characters; `text` is longer than `limit`.
size_t character_boundary(std::string_view text, size_t limit) {
  const auto continues = [&](size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // A character takes four bytes at the most: no more than three follow its first one.
  size_t end = limit;
  while (end > 0 && limit - end < 3 && continues(end)) --end;
  return end;
}

void read_uncapped_values(const FrontMatterParts& parts, std::span<const std::string_view> keys,
                          std::span<std::optional<std::string>> found, QuickYaml quick) {
  switch (parts.format) {
    case FrontMatterFormat::None:
      return;
    case FrontMatterFormat::Toml:
      return read_toml_values(parts.front_matter, keys, found);
    case FrontMatterFormat::Json:
      return read_json_values(parts.front_matter, keys, found);
    case FrontMatterFormat::Yaml:
      break;
  }
  if (quick == QuickYaml::Allowed && read_simple_yaml_values(parts.front_matter, keys, found))
    return;
  if (!has_only_plain_lines(parts.front_matter) &&
      read_yaml_values(parts.front_matter, keys, found)) {
    with_views(keys.size(), [&](std::span<std::optional<std::string_view>> rests) {
      find_field_lines(parts.front_matter, keys, rests);
      for (size_t i = 0; i < keys.size(); ++i)
        if (rests[i] && is_literal_quoted(*rests[i]))
          found[i] = std::string(field_value(*rests[i]));
    });
    return;
  }
  // Real files are often slightly broken YAML: what the line reader finds still shows.
  with_views(keys.size(), [&](std::span<std::optional<std::string_view>> lines) {
    find_front_matter_fields(parts.front_matter, keys, lines);
    for (size_t i = 0; i < keys.size(); ++i)
      if (lines[i]) found[i] = std::string(*lines[i]);
  });
}

}  // namespace

void read_front_matter_values(const FrontMatterParts& parts, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string>> found, QuickYaml quick) {
  std::ranges::fill(found, std::nullopt);
  if (parts.front_matter.size() > kMaxFrontMatterSize) return;
  read_uncapped_values(parts, keys, found, quick);
  for (std::optional<std::string>& value : found)
    if (value && value->size() > kMaxFrontMatterValueSize)
      value->resize(character_boundary(*value, kMaxFrontMatterValueSize));
}

std::optional<std::string> front_matter_problem(const FrontMatterParts& parts) {
  if (parts.format == FrontMatterFormat::None) return "it has no front matter";
  if (parts.front_matter.size() > kMaxFrontMatterSize) return "its front matter is too long";
  try {
    switch (parts.format) {
      case FrontMatterFormat::Yaml:
        if (has_only_plain_lines(parts.front_matter) ||
            read_yaml_values(parts.front_matter, {}, {}))
          return std::nullopt;
        return "its front matter is not valid YAML";
      case FrontMatterFormat::Toml:
        (void)toml::parse(parts.front_matter);
        return std::nullopt;
      case FrontMatterFormat::Json:
      case FrontMatterFormat::None:
        // The JSON fence is found only around a well-formed object.
        return std::nullopt;
    }
  } catch (const toml::parse_error&) {
    return "its front matter is not valid TOML";
  } catch (const std::exception&) {
  }
  return "its front matter cannot be read";
}

bool starts_with_iso_date(std::string_view text) {
  return text.size() >= 10 && is_digits(text.substr(0, 4)) && text[4] == '-' &&
         is_digits(text.substr(5, 2)) && text[7] == '-' && is_digits(text.substr(8, 2));
}

std::optional<DateForm> parse_date_form(std::string_view value) {
  if (!starts_with_iso_date(value)) return std::nullopt;
  DateForm form;
  form.date = value.substr(0, 10);
  std::string_view s = value.substr(10);
  if (s.empty()) return form;
  if (s.front() != 'T' && s.front() != 't' && s.front() != ' ') return std::nullopt;
  form.has_time = true;
  form.separator = s.front();
  s.remove_prefix(1);
  if (s.size() < 5 || !is_digits(s.substr(0, 2)) || s[2] != ':' || !is_digits(s.substr(3, 2)))
    return std::nullopt;
  s.remove_prefix(5);
  if (s.starts_with(':')) {
    if (s.size() < 3 || !is_digits(s.substr(1, 2))) return std::nullopt;
    form.seconds = true;
    s.remove_prefix(3);
    if (s.starts_with('.')) {
      const size_t end = std::min(s.find_first_not_of("0123456789", 1), s.size());
      if (end == 1) return std::nullopt;
      form.fraction_digits = end - 1;
      s.remove_prefix(end);
    }
  }
  const size_t gap = std::min(s.find_first_not_of(' '), s.size());
  form.zone_gap = s.substr(0, gap);
  s.remove_prefix(gap);
  if (s.empty()) return form;
  if (s == "Z" || s == "z") {
    form.zone = DateZone::Utc;
    form.lower_z = s == "z";
    return form;
  }
  if (s.front() != '+' && s.front() != '-') return std::nullopt;
  form.zone = DateZone::Offset;
  s.remove_prefix(1);
  if (s.size() == 2 && is_digits(s)) {
    form.zone_minutes = false;
    return form;
  }
  if (s.size() == 4 && is_digits(s)) {
    form.zone_colon = false;
    return form;
  }
  if (s.size() == 5 && is_digits(s.substr(0, 2)) && s[2] == ':' && is_digits(s.substr(3, 2)))
    return form;
  return std::nullopt;
}

std::string display_date(const std::optional<std::string>& value, std::string_view file_name) {
  if (!value || value->empty())
    return starts_with_iso_date(file_name) && file_name.substr(10).starts_with('-')
               ? std::string(file_name.substr(0, 10))
               : std::string{};
  if (const auto form = parse_date_form(*value); form && form->has_time)
    return std::string(form->date);
  return *value;
}

bool is_true_text(const std::optional<std::string>& value) {
  return value == "true" || value == "True" || value == "TRUE";
}

}  // namespace quillmoor
