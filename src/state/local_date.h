#pragma once

#include <string>

namespace quillmoor {

// Today's date in the local time zone as YYYY-MM-DD, the form written into post files.
std::string today_local_date();

}  // namespace quillmoor
