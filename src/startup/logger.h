#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string_view>

namespace quillmoor {

// trace, debug, info, warn (or warning), error, off; anything else is not a level.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view name);

// Makes the program's log go to standard error, as desktop programs' logs do, filtered by
// the level named in QUILLMOOR_LOG (info when unset or not a level).
void install_logger();

}  // namespace quillmoor
