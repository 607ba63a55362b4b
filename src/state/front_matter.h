#pragma once

// The front matter of a post file, read line by line rather than as YAML: the blog reader,
// the LinkedIn reader and the Markdown preview all take a file apart the same way.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillmoor {

// (front matter, body), both views into `text`. The front matter lies between an opening
// "---" at the very start and the next "\n---", which closes it by those four characters
// alone; the body follows that fence without its leading line feeds (a carriage return
// stays). Without both fences the front matter is empty and the body is the whole text.
std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text);

// The value of the first front matter line that starts with `key` and a colon, trimmed of
// Unicode white space and then of surrounding double quotes. Lines end at a line feed, and
// a carriage return before it is dropped.
std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key);

// Looks up several keys in one pass: `found[i]` becomes the value front_matter_field gives
// for `keys[i]`, as a view into `front_matter`. Both spans have the same length.
void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string_view>> found);

// `text` with the front matter field `key` set to `value`, written `key: "value"`: the first
// line of that key is replaced, or a line is added at the end of the front matter, in the
// file's line ending; a text without front matter gets one holding just that line. The
// body is left as it is, and a text whose field already reads `value` comes back unchanged.
std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value);

template <std::size_t N>
std::array<std::optional<std::string_view>, N> front_matter_fields(
    std::string_view front_matter, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> found;
  find_front_matter_fields(front_matter, keys, found);
  return found;
}

}  // namespace quillmoor
