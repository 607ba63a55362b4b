#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace quillmoor {

struct CommandLine {
  // Lets a WebDriver session drive the window (end-to-end tests).
  bool automation = false;
};

// The program takes one optional argument, `--automation`; anything else is refused.
Result<CommandLine> parse_command_line(int argc, const char* const* argv);

// "usage: NAME [--automation]", NAME being the program's file name.
std::string usage_line(std::string_view argv0);

}  // namespace quillmoor
