#pragma once

// The process environment as start-up read it, once. Code below start-up asks this record
// instead of the process, so every variable it depends on is visible at its call and tests
// hand in the values they want without touching the process.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

struct Environment {
  std::map<std::string, std::string, std::less<>> variables;

  // The value of `name`, or nothing when it is not set.
  std::optional<std::string_view> get(std::string_view name) const {
    const auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  // The value of `name` when it is set and not empty.
  std::optional<std::string_view> non_empty(std::string_view name) const {
    auto value = get(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }

  bool operator==(const Environment&) const = default;
};

}  // namespace quillmoor
