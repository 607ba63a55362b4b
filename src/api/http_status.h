#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// The reason phrase registered for `status` in the IANA HTTP status code registry, or
// nothing for a code without one (unassigned, unused or provider-specific like 529).
std::optional<std::string_view> reason_phrase(int status);

// "401 Unauthorized", or "529 <unknown status code>" for a code without a phrase. The
// server's own status line never decides the text.
std::string status_text(int status);

}  // namespace quillmoor
