#pragma once

// Small Unicode text helpers shared by the views. All text is UTF-8.

#include <string>
#include <string_view>

namespace quillmoor {

// `text` without the Unicode white space (ICU's u_isUWhiteSpace) at either end.
// An ill-formed sequence stops the trimming on its side.
std::string trim_unicode_space(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Full Unicode upper-casing with the root locale ("fr" -> "FR", "straße" -> "STRASSE").
std::string to_upper(std::string_view text);

}  // namespace quillmoor
