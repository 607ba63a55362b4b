/*
 * Checks that parse_log_level matches names exactly: a capitalised name, a leading blank, an empty
 * string or an unknown word gives no level, while "warn" and "warning" give the same one.
 */
#include <gtest/gtest.h>

#include "startup/logger.h"

namespace quillmoor {
namespace {

TEST(Logger, LevelNamesMapToLevelsAndAnythingElseIsRefused) {
  using enum spdlog::level::level_enum;
  const std::pair<const char*, std::optional<spdlog::level::level_enum>> cases[] = {
      {"trace", trace},
      {"debug", debug},
      {"info", info},
      {"warn", warn},
      {"warning", warn},
      {"error", err},
      {"off", off},
      {"", std::nullopt},
      {"INFO", std::nullopt},
      {"verbose", std::nullopt},
      {" info", std::nullopt},
  };
  for (const auto& [name, level] : cases) EXPECT_EQ(parse_log_level(name), level) << name;
}

}  // namespace
}  // namespace quillmoor
