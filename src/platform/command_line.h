#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace quillmoor {

struct CommandLine {
  // Lets a WebDriver session drive the window (end-to-end tests).
  bool automation = false;
  // Print the usage or the version and exit, without opening the window.
  bool help = false;
  bool version = false;
};

// The program takes `--automation`, `--help` (or `-h`) and `--version`, each at most once;
// anything else is refused.
Result<CommandLine> parse_command_line(int argc, const char* const* argv);

// "usage: NAME [--automation] [--help] [--version]", NAME being the program's file name.
std::string usage_line(std::string_view argv0);

// What `--help` prints: the usage line, the options, where the settings live and the
// environment variables the program reads.
std::string help_text(std::string_view argv0);

// What `--version` prints: "quillmoor 1.2.3".
std::string version_text();

}  // namespace quillmoor
