#pragma once

// Reading the few top-level members the program needs from a small JSON object (the per-user
// configuration, a post's social sidecar, a model's teaser reply) straight from the parser's
// events, without building the whole document: that is also where a repeated key can still
// be seen.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/model.h"

namespace quillmoor {

enum class JsonKind { Missing, Null, Boolean, Number, String, Object, Array };

struct JsonField {
  JsonKind kind = JsonKind::Missing;
  std::string text;  // the value when `kind` is String
};

// What a wanted key that appears twice in the object means.
enum class DuplicateKeys {
  LastWins,  // the later value replaces the earlier one, as most JSON readers do
  Reject,    // the object is refused
};

// Parses `text` as one JSON object and returns, for each of `keys` in order, what the
// object holds under that key. Fails, with a description of the first problem as the
// error's text, when the text is not a well-formed JSON object or a wanted key repeats
// under `DuplicateKeys::Reject`. Never throws.
Result<std::vector<JsonField>> read_json_fields(std::string_view text,
                                                std::initializer_list<std::string_view> keys,
                                                DuplicateKeys duplicates = DuplicateKeys::LastWins);

// The teasers of a JSON object whose members `linkedin` and `twitter` are both strings;
// other members are ignored. Fails with a description of what is wrong as the error's text.
Result<SocialPosts> read_social_posts(std::string_view json, DuplicateKeys duplicates);

}  // namespace quillmoor
