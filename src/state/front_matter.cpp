#include "state/front_matter.h"

#include <fmt/format.h>
#include <toml++/toml.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <sstream>

#include "state/text.h"
#include "state/yaml_text.h"

namespace quillmoor {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view field_value(std::string_view rest) {
  rest = trim_unicode_space(rest);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return rest;
}

// Whether `line`, without its line ending, starts with `key` and a colon.
bool is_field_line(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line[key.size()] == ':' && line.starts_with(key);
}

// Whether `line` sets the TOML key `key` ("key = ...", spaces around "=" allowed).
bool is_toml_key_line(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return false;
  line.remove_prefix(key.size());
  const size_t sign = line.find_first_not_of(" \t");
  return sign != std::string_view::npos && line[sign] == '=';
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// `text` from its first line that is not blank; a last line without a line feed stays.
std::string_view without_blank_lines(std::string_view text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    if (!is_blank(text.substr(start, end - start))) break;
  return text.substr(start);
}

std::string_view ascii_trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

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
  const std::string_view value = ascii_trim(after_colon);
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

std::optional<std::string> yaml_display(const YAML::Node& node) {
  if (node.IsScalar()) return trimmed(yaml_scalar_text(node));
  if (!node.IsSequence()) return std::nullopt;
  std::string joined;
  for (const YAML::Node& item : node) {
    if (!item.IsScalar()) continue;
    if (!joined.empty()) joined += ", ";
    joined += *trimmed(yaml_scalar_text(item));
  }
  return joined;
}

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

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD" at the start of `s`.
bool starts_with_iso_date(std::string_view s) {
  return s.size() >= 10 && is_digits(s.substr(0, 4)) && s[4] == '-' && is_digits(s.substr(5, 2)) &&
         s[7] == '-' && is_digits(s.substr(8, 2));
}

// What may follow a date: "T" or a space, "HH:MM", optional ":SS" and fraction, then an
// optional zone, "Z" or "+HH:MM", "+HHMM", "+HH", after optional spaces.
bool is_time_and_zone(std::string_view s) {
  if (s.empty() || (s.front() != 'T' && s.front() != 't' && s.front() != ' ')) return false;
  s.remove_prefix(1);
  if (s.size() < 5 || !is_digits(s.substr(0, 2)) || s[2] != ':' || !is_digits(s.substr(3, 2)))
    return false;
  s.remove_prefix(5);
  if (s.starts_with(':')) {
    if (s.size() < 3 || !is_digits(s.substr(1, 2))) return false;
    s.remove_prefix(3);
    if (s.starts_with('.')) {
      const size_t end = std::min(s.find_first_not_of("0123456789", 1), s.size());
      if (end == 1) return false;
      s.remove_prefix(end);
    }
  }
  s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
  if (s.empty() || s == "Z" || s == "z") return true;
  if (s.front() != '+' && s.front() != '-') return false;
  s.remove_prefix(1);
  if (s.size() == 2 || s.size() == 4) return is_digits(s);
  return s.size() == 5 && is_digits(s.substr(0, 2)) && s[2] == ':' && is_digits(s.substr(3, 2));
}

}  // namespace

FrontMatterParts find_front_matter(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  rest = without_blank_lines(rest);
  for (const auto& [fence, format] :
       {std::pair{std::string_view("---"), FrontMatterFormat::Yaml},
        std::pair{std::string_view("+++"), FrontMatterFormat::Toml}}) {
    if (!rest.starts_with(fence)) continue;
    const std::string_view inside = rest.substr(fence.size());
    const std::string closing = "\n" + std::string(fence);
    const size_t end = inside.find(closing);
    if (end == std::string_view::npos) break;
    std::string_view body = inside.substr(end + closing.size());
    body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));
    return {inside.substr(0, end), body, format};
  }
  return {{}, text, FrontMatterFormat::None};
}

std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text) {
  const FrontMatterParts parts = find_front_matter(text);
  return {parts.front_matter, parts.body};
}

namespace {

// What follows the colon on the first line of every key of `keys`, without its line ending.
void find_field_lines(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string_view>> found) {
  std::ranges::fill(found, std::nullopt);
  size_t missing = keys.size();
  size_t pos = 0;
  while (missing > 0 && pos < front_matter.size()) {
    std::string_view line;
    const size_t end = front_matter.find('\n', pos);
    if (end == std::string_view::npos) {
      line = front_matter.substr(pos);
      pos = front_matter.size();
    } else {
      line = front_matter.substr(pos, end - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pos = end + 1;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!found[i] && is_field_line(line, keys[i])) {
        found[i] = line.substr(keys[i].size() + 1);
        --missing;
      }
    }
  }
}

// Whether the rest of a field line is a text between double quotes without inner quotes, as
// the program writes its titles: what lies between the quotes is meant as it stands, where
// YAML would read a backslash as an escape and a carriage return as a line break.
bool is_literal_quoted(std::string_view rest) {
  const std::string_view value = ascii_trim(rest);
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

std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value, bool quoted) {
  const FrontMatterParts parts = find_front_matter(text);
  const bool toml = parts.format == FrontMatterFormat::Toml;
  const char* quote = quoted ? "\"" : "";
  const std::string field =
      fmt::format("{}{}{}{}{}", key, toml ? " = " : ": ", quote, value, quote);
  const std::string_view front_matter = parts.front_matter;
  const std::string_view body = parts.body;
  // Only a text without front matter has its body start where the text does.
  if (body.data() == text.data()) return fmt::format("---\n{}\n---\n{}", field, text);
  if (front_matter_field(front_matter, key) == value) return std::string(text);

  const size_t start = static_cast<size_t>(front_matter.data() - text.data());
  const size_t end = start + front_matter.size();
  std::string out(text);
  size_t pos = 0;
  while (pos < front_matter.size()) {
    size_t line_end = front_matter.find('\n', pos);
    if (line_end == std::string_view::npos) line_end = front_matter.size();
    std::string_view line = front_matter.substr(pos, line_end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (toml ? is_toml_key_line(line, key) : is_field_line(line, key))
      return out.replace(start + pos, line.size(), field);
    pos = line_end + 1;
  }
  // The closing fence follows a line feed, which a carriage return may precede.
  const bool crlf = front_matter.ends_with('\r');
  return out.insert(crlf ? end - 1 : end, (crlf ? "\r\n" : "\n") + field);
}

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
    const YAML::Node root = YAML::Load(yaml);
    if (!root.IsMap()) return false;
    std::vector<std::optional<std::string>> values(keys.size());
    std::vector<bool> seen(keys.size(), false);
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      const std::string& name = it->first.Scalar();
      for (size_t i = 0; i < keys.size(); ++i) {
        // The first of repeated keys counts, as it does for the line reader.
        if (seen[i] || name != keys[i]) continue;
        seen[i] = true;
        values[i] = yaml_display(it->second);
      }
    }
    std::ranges::move(values, found.begin());
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

void read_front_matter_values(const FrontMatterParts& parts, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string>> found) {
  std::ranges::fill(found, std::nullopt);
  if (parts.format == FrontMatterFormat::Toml)
    return read_toml_values(parts.front_matter, keys, found);
  if (parts.format != FrontMatterFormat::Yaml) return;
  if (!has_only_plain_lines(parts.front_matter) &&
      read_yaml_values(parts.front_matter, keys, found)) {
    std::vector<std::optional<std::string_view>> rests(keys.size());
    find_field_lines(parts.front_matter, keys, rests);
    for (size_t i = 0; i < keys.size(); ++i)
      if (rests[i] && is_literal_quoted(*rests[i]))
        found[i] = std::string(field_value(*rests[i]));
    return;
  }
  // Real files are often slightly broken YAML: what the line reader finds still shows.
  std::vector<std::optional<std::string_view>> lines(keys.size());
  find_front_matter_fields(parts.front_matter, keys, lines);
  for (size_t i = 0; i < keys.size(); ++i)
    if (lines[i]) found[i] = std::string(*lines[i]);
}

std::string display_date(const std::optional<std::string>& value, std::string_view file_name) {
  if (!value || value->empty())
    return starts_with_iso_date(file_name) && file_name.substr(10).starts_with('-')
               ? std::string(file_name.substr(0, 10))
               : std::string{};
  if (starts_with_iso_date(*value) && is_time_and_zone(std::string_view(*value).substr(10)))
    return value->substr(0, 10);
  return *value;
}

bool is_true_text(const std::optional<std::string>& value) {
  return value == "true" || value == "True" || value == "TRUE";
}

}  // namespace quillmoor
