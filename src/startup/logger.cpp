/*
 * Points spdlog's default logger at standard error and takes its level from the environment.
 * install_logger puts the new logger in place before it looks the name up with parse_log_level, so
 * a warning about a bad name already goes through it.
 */
#include "startup/logger.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace quillmoor {

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view name) {
  using enum spdlog::level::level_enum;
  static constexpr std::array<std::pair<std::string_view, spdlog::level::level_enum>, 7> kLevels{{
      {"trace", trace},
      {"debug", debug},
      {"info", info},
      {"warn", warn},
      {"warning", warn},
      {"error", err},
      {"off", off},
  }};
  for (const auto& [text, level] : kLevels) {
    // The match is exact, so "INFO" is not a level.
    if (text == name) return level;
  }
  return std::nullopt;
}

void install_logger() {
  auto logger = std::make_shared<spdlog::logger>(
      "quillmoor", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  // The log shares the terminal with the site-data command's output: write each line
  // at once so the two stay in order.
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);

  const char* wanted = std::getenv("QUILLMOOR_LOG");
  // An empty variable counts as unset and brings no warning.
  if (!wanted || !*wanted) wanted = "info";
  const auto level = parse_log_level(wanted);
  // The fallback is set first, and info lets the warning below through.
  spdlog::set_level(level.value_or(spdlog::level::info));
  if (!level) spdlog::warn("QUILLMOOR_LOG={} is not a log level; using info", wanted);
}

}  // namespace quillmoor
