#pragma once

// Text from the project or the disk, made safe for one line of the log.

#include <string>
#include <string_view>

namespace quillmoor {

// `text` with each control character (C0, DEL, C1) and line or paragraph separator
// written as "\u{XXXX}" and each ill-formed byte as "\xNN", so that a file name or a title
// can neither break a log line nor drive the terminal. Other text is kept as it is.
std::string for_log(std::string_view text);

}  // namespace quillmoor
