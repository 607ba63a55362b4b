#pragma once

// Reading the few top-level members the store needs from a small JSON object (the per-user
// configuration, a post's social sidecar) without building the whole document.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

enum class JsonKind { Missing, Null, String, Other };

struct JsonField {
  JsonKind kind = JsonKind::Missing;
  std::string text;  // the value when `kind` is String
};

// Parses `text` as one JSON object and returns, for each of `keys` in order, what the
// object holds under that key (the last one wins when a key repeats). Nothing when the
// text is not a well-formed JSON object. Never throws.
std::optional<std::vector<JsonField>> read_json_fields(
    std::string_view text, std::initializer_list<std::string_view> keys);

}  // namespace quillmoor
