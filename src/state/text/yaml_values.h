#pragma once

// YAML values as the program reads and writes them in its own files: a plain scalar gets its
// type from its text, as the YAML 1.2 core schema says (`true` is a boolean, `12` an
// integer, `~` a null), while quoted scalars and scalars tagged !!str are always text; and
// a text is written so that every reader takes it back as the same text.

#include <yaml-cpp/yaml.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

enum class PlainKind { Null, Bool, Int, Float, Text };

// What a plain scalar of text `s` is.
PlainKind resolve_plain(std::string_view s);

// Words older YAML readers take for booleans; written quoted so that every reader sees text.
bool is_legacy_bool(std::string_view s);

// The value of a scalar when it is text, a boolean, or null; nothing otherwise.
std::optional<std::string> as_text(const std::optional<YAML::Node>& member);
std::optional<bool> as_bool(const std::optional<YAML::Node>& member);
bool is_null(const YAML::Node& node);
// A sequence of texts.
std::optional<std::vector<std::string>> as_text_list(const std::optional<YAML::Node>& member);

// Whether the first document of `yaml` uses an alias (`*name`), told by the parser before any
// tree is built. yaml-cpp shares the node an alias names, but whatever walks the tree meets
// that node once for every alias to it, so that a small file of lists of aliases to lists
// holds billions of values: the program reads no YAML file of its own or of a site's
// configuration that uses them. Text that fails to parse before its first alias uses none;
// loading it reports the error.
bool uses_yaml_aliases(std::string_view yaml);

// The values of the wanted keys of a mapping, the first one winning when a key repeats.
template <std::size_t N>
std::array<std::optional<YAML::Node>, N> members(const YAML::Node& map,
                                                 const std::array<const char*, N>& keys) {
  std::array<std::optional<YAML::Node>, N> found;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    const std::string& name = it->first.Scalar();
    for (std::size_t i = 0; i < N; ++i)
      if (!found[i] && name == keys[i]) found[i].emplace(it->second);
  }
  return found;
}

// Writes `text` as a scalar that reads back as the same text, quoted where a plain one
// would not.
void emit_text(YAML::Emitter& out, const std::string& text);
// A list of texts; an empty one in flow style ("[]"), since a block list cannot be empty.
void emit_text_list(YAML::Emitter& out, const std::vector<std::string>& texts);
// A list of words in flow style.
void emit_word_list(YAML::Emitter& out, const std::vector<std::string>& words);

}  // namespace quillmoor
