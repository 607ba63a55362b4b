#pragma once

// A quick reader of the simple YAML front matter that nearly every post holds, in place of
// yaml-cpp, which costs about fifteen times as much per post and is most of a first read
// of a large project's lists.
//
// It takes a front matter only when every line is blank (spaces alone) or a top-level
// `key: value`, each key once, with a key of letters, digits, `_` and `-` that starts with
// a letter, digit or `_`, followed by a colon and spaces, and a value that is one of:
//   - a plain scalar that starts with a letter, digit, `_` or a character beyond ASCII and
//     holds no `#`, bracket or brace, and no colon but before a letter, digit or `/`;
//   - a double-quoted text without a backslash;
//   - a single-quoted text (its quote written twice);
//   - a flow sequence on the line (`[a, "b", 'c']`) of such scalars, which hold no comma or
//     colon when plain.
// The text must be well-formed UTF-8 without control characters (a carriage return before
// a line feed, or at the very end, aside), tabs, C1 controls, line or paragraph separators
// or byte-order marks; no value may be null (`null`, `Null`, `NULL`, or nothing), nor any
// key. Anything else (comments, anchors, tags, indented or multi-line values, block
// scalars, escapes, repeated keys) is left to yaml-cpp, as is any front matter with more
// than kMaxSimpleEntries entries.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor {

inline constexpr std::size_t kMaxSimpleEntries = 64;

// The values of `keys` in `front_matter` exactly as read_front_matter_values gives them
// through yaml-cpp (before it cuts long values): scalars as written without their quotes,
// flow sequences as their items joined by ", ", a key without an entry as nothing. False,
// with every value of `found` empty, when the front matter is not simple as above.
bool read_simple_yaml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                             std::span<std::optional<std::string>> found);

}  // namespace quillmoor
