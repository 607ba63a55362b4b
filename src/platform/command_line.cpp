#include "platform/command_line.h"

#include <fmt/format.h>

namespace quillmoor {

Result<CommandLine> parse_command_line(int argc, const char* const* argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation" && !result.automation) {
      result.automation = true;
      continue;
    }
    return fail(fmt::format("unexpected argument: {}", arg));
  }
  return result;
}

std::string usage_line(std::string_view argv0) {
  const auto slash = argv0.rfind('/');
  auto name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  if (name.empty()) name = "quillmoor";
  return fmt::format("usage: {} [--automation]", name);
}

}  // namespace quillmoor
