#include "state/front_matter.h"

#include <fmt/format.h>

#include <algorithm>

#include "state/text.h"

namespace quillmoor {

namespace {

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

}  // namespace

std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text) {
  if (text.starts_with("---")) {
    const std::string_view rest = text.substr(3);
    if (const size_t fence = rest.find("\n---"); fence != std::string_view::npos) {
      std::string_view body = rest.substr(fence + 4);
      body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));
      return {rest.substr(0, fence), body};
    }
  }
  return {{}, text};
}

void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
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
        found[i] = field_value(line.substr(keys[i].size() + 1));
        --missing;
      }
    }
  }
}

std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key) {
  const auto found = front_matter_fields(front_matter, std::array{key});
  if (!found[0]) return std::nullopt;
  return std::string(*found[0]);
}

std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value) {
  const std::string field = fmt::format("{}: \"{}\"", key, value);
  const auto [front_matter, body] = split_front_matter(text);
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
    if (is_field_line(line, key)) return out.replace(start + pos, line.size(), field);
    pos = line_end + 1;
  }
  // The closing fence follows a line feed, which a carriage return may precede.
  const bool crlf = front_matter.ends_with('\r');
  return out.insert(crlf ? end - 1 : end, (crlf ? "\r\n" : "\n") + field);
}

}  // namespace quillmoor
