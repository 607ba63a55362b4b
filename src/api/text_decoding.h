#pragma once

#include <string>
#include <string_view>

namespace quillmoor {

// The `charset` parameter of a Content-Type value, unquoted; empty when there is none.
std::string charset_of(std::string_view content_type);

// Decodes a response body to UTF-8 with the charset its Content-Type names: UTF-8 when
// none is named or the name is unknown. Malformed sequences become U+FFFD; decoding
// never fails.
std::string decode_body(std::string_view body, std::string_view content_type);

}  // namespace quillmoor
