#pragma once

// The fixture of the blog workspace's model-driven flows (generation, translation): the
// whole application with a fake DeepSeek behind the real HTTP client.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_deepseek.h"
#include "support/test_app.h"

namespace quillmoor::test {

class BlogLlmTest : public testing::Test {
 protected:
  BlogLlmTest();

  // Writes the project file, with the teasers on or off, and the configuration naming
  // DeepSeek with `key`, then starts the application (with `root`, if given).
  void start(bool social, std::optional<std::string> key = "sk-test",
             Element (*root)(Scope&, const Services*) = nullptr);

  // Runs the program's work until the fake provider has received `n` requests.
  bool wait_for_requests(std::size_t n);

  // The file names in the queue folder of `lang`, sorted.
  std::vector<std::string> queue(std::string_view lang) const;

  FakeDeepSeek provider;
  TestApp app;
};

}  // namespace quillmoor::test
