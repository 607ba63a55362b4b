#pragma once

// The front matter of a post file. The blog reader, the LinkedIn reader and the Markdown
// preview all take a file apart the same way (find_front_matter); its values are read as
// YAML or TOML, with a line reader that serves both as the fast path for the plain
// `key: value` lines most posts hold and as the fallback for YAML that does not parse.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillmoor {

enum class FrontMatterFormat { None, Yaml, Toml };

struct FrontMatterParts {
  std::string_view front_matter;
  std::string_view body;
  FrontMatterFormat format = FrontMatterFormat::None;
};

// The front matter and body of `text`, both views into it. The opening fence is "---"
// (YAML) or "+++" (TOML), at the start of the text or after a byte-order mark and blank
// lines; the next line feed followed by the same three characters closes it by those four
// characters alone. The body follows that fence without its leading line feeds (a carriage
// return stays). Without both fences the front matter is empty, the format None and the
// body the whole text.
FrontMatterParts find_front_matter(std::string_view text);

// find_front_matter's (front matter, body).
std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text);

// The value of the first front matter line that starts with `key` and a colon, trimmed of
// Unicode white space and then of surrounding double quotes. Lines end at a line feed, and
// a carriage return before it is dropped.
std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key);

// Looks up several keys in one pass: `found[i]` becomes the value front_matter_field gives
// for `keys[i]`, as a view into `front_matter`. Both spans have the same length.
void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string_view>> found);

// `text` with the front matter field `key` set to `value`, written `key: "value"` (or
// `key = "value"` in TOML front matter; without the quotes when not `quoted`): the first
// line of that key is replaced, or a line is added at the end of the front matter, in the
// file's line ending; a text without front matter gets one holding just that line. The
// body is left as it is, and a text whose field already reads `value` comes back unchanged.
std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value, bool quoted = true);

template <std::size_t N>
std::array<std::optional<std::string_view>, N> front_matter_fields(
    std::string_view front_matter, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> found;
  find_front_matter_fields(front_matter, keys, found);
  return found;
}

// Whether every line of a YAML front matter is a blank line, a comment, or a top-level
// `key: value` whose value the line reader and a YAML reader take alike: a plain scalar
// or a double-quoted one without escapes, that is not null.
bool has_only_plain_lines(std::string_view front_matter);

// The values of `keys` in a YAML front matter as texts to show: scalars as written
// (numbers and booleans too) without their quotes, block scalars joined, lists as their
// items joined by ", ", each trimmed of white space; null values and mappings are absent.
// False, with `found` untouched, when the text is not a YAML mapping.
bool read_yaml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string>> found);

// The values of `keys` as texts to show, read once from the front matter of `parts` as its
// format says: TOML as TOML, YAML as YAML with the line reader as its fast path and as its
// fallback when it does not parse. A TOML front matter that does not parse has no values.
void read_front_matter_values(const FrontMatterParts& parts, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string>> found);

template <std::size_t N>
std::array<std::optional<std::string>, N> front_matter_values(
    const FrontMatterParts& parts, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string>, N> found;
  read_front_matter_values(parts, keys, found);
  return found;
}

// The date to show for a `date` value: an ISO 8601 date with a time and an optional zone
// ("2024-03-05T10:00:00+01:00", "2024-03-05 10:00:00 +0100") as its date alone, anything
// else as written. Without a value, the date a Jekyll file name starts with
// ("2024-03-05-title.md"), or nothing.
std::string display_date(const std::optional<std::string>& value, std::string_view file_name);

// Whether a value to show is a boolean true ("true", "True" or "TRUE").
bool is_true_text(const std::optional<std::string>& value);

}  // namespace quillmoor
