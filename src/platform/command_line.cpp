/*
 * Turns the program's arguments into a CommandLine and builds the texts that answer `--help` and
 * `--version`. Parsing stops at the first argument it can't accept and returns that as an error;
 * the texts are only returned, so printing and exiting are left to the caller.
 */
#include "platform/command_line.h"

#include <fmt/format.h>

namespace quillmoor {

Result<CommandLine> parse_command_line(int argc, const char* const* argv) {
  CommandLine result;
  // Starts at 1 because argv[0] is the program's own name; without further arguments all flags
  // stay false.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool* flag = nullptr;
    if (arg == "--automation") flag = &result.automation;
    if (arg == "--help" || arg == "-h") flag = &result.help;
    if (arg == "--version") flag = &result.version;
    // A null flag means no option matched, a set one that it was given before. `-h --help` is
    // refused too, since both point at `help`.
    if (!flag || *flag) return fail(fmt::format("unexpected argument: {}", arg));
    *flag = true;
  }
  return result;
}

std::string usage_line(std::string_view argv0) {
  const auto slash = argv0.rfind('/');
  // "/usr/bin/quillmoor" has its last slash at 8, so the name starts at 9. A path ending in a
  // slash leaves nothing, hence the fallback.
  auto name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  if (name.empty()) name = "quillmoor";
  return fmt::format("usage: {} [--automation] [--help] [--version]", name);
}

// The raw string begins with a line break, which ends the usage line; unlike usage_line, this text
// also ends with one.
std::string help_text(std::string_view argv0) {
  return usage_line(argv0) + R"(

Write, preview and publish a bilingual Markdown blog and its LinkedIn posts.

Options:
  --help, -h     show this help and exit
  --version      show the version and exit
  --automation   let a WebDriver session drive the window (for tests)

Settings:
  $XDG_CONFIG_HOME/quillmoor/config.json (by default ~/.config/quillmoor/config.json)

Environment:
  DEEPSEEK_API_KEY, ANTHROPIC_API_KEY
                 API key of the selected provider when none is stored in the settings;
                 also read from a .env file in the working directory or an ancestor,
                 which may set nothing else
  QUILLMOOR_DEEPSEEK_BASE_URL, QUILLMOOR_ANTHROPIC_BASE_URL
                 scheme and host that replace the provider's (a proxy, a test server);
                 https://, or http:// for a loopback host only
  QUILLMOOR_LOG  log level: trace, debug, info (default), warn, error, off; the log
                 goes to standard error
  QUILLMOOR_NODE program run after a publish in place of node (for tests), found
                 on the PATH or from the working directory at start
  QUILLMOOR_EXIT_AFTER_FIRST_PAINT
                 when 1, exit once the first screen is painted (for benchmarks);
                 when lists, once every post is listed and painted as well
)";
}

std::string version_text() {
  return fmt::format("quillmoor {}.{}.{}", QUILLMOOR_VERSION_MAJOR, QUILLMOOR_VERSION_MINOR,
                     QUILLMOOR_VERSION_PATCH);
}

}  // namespace quillmoor
