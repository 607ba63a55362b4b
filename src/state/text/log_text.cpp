/*
 * Walks the text one code point at a time and copies it through, turning ill-formed bytes and
 * control or line-separating characters into visible escapes.
 */
#include "state/text/log_text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace quillmoor {

std::string for_log(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min(text.size(), std::size_t{INT32_MAX}));
  std::string out;
  out.reserve(text.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      // `U8_NEXT` has moved `at` past the whole ill-formed sequence, so each byte from `start`
      // gets its own escape: a euro sign cut after two bytes gives "\xE2\x82".
      for (std::int32_t i = start; i < at; ++i) out += fmt::format("\\x{:02X}", bytes[i]);
      continue;
    }
    const std::int8_t category = u_charType(c);
    if (category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR ||
        category == U_PARAGRAPH_SEPARATOR) {
      out += fmt::format("\\u{{{:04X}}}", static_cast<std::uint32_t>(c));
    } else {
      out.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
  }
  return out;
}

}  // namespace quillmoor
