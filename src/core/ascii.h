#pragma once

#include <string_view>

namespace quillmoor {

// Compares names that are matched without case, such as HTTP header names or the keys of a
// site generator's configuration: ASCII letters without regard to case, every other byte
// exactly.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The blanks of line-based formats (front matter, `.env` files, HTTP headers): a space or a
// tab. Line breaks are not blanks; readers that allow them say so.
inline bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view trim_ascii_blanks_left(std::string_view text) {
  while (!text.empty() && is_ascii_blank(text.front())) text.remove_prefix(1);
  return text;
}

inline std::string_view trim_ascii_blanks_right(std::string_view text) {
  while (!text.empty() && is_ascii_blank(text.back())) text.remove_suffix(1);
  return text;
}

// `text` without the spaces and tabs at either end.
inline std::string_view trim_ascii_blanks(std::string_view text) {
  return trim_ascii_blanks_right(trim_ascii_blanks_left(text));
}

}  // namespace quillmoor
