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

}  // namespace quillmoor
