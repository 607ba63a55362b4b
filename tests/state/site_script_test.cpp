#include "state/project/site_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;

TEST(SiteScript, OutcomesReadAsTheNoticeSaysThem) {
  const std::string twelve_lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
  struct Case {
    SiteScriptOutcome outcome;
    std::string text;
  };
  // A run that has both a signal and timed_out set is told as a timeout, and a limit of 300 ms
  // reads as 1 s, not 0 s. Exit code 0 drops the output.
  const Case cases[] = {
      {{.exit_code = 0, .output = "noise\n"}, "Site data updated."},
      {{.exit_code = 3}, "Site script failed (exit 3):"},
      {{.exit_code = 1, .output = twelve_lines},
       "Site script failed (exit 1):\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"},
      {{.signal = 9, .output = "a\n"}, "Site script ended by signal 9.\na"},
      {{.signal = 15, .timed_out = true, .time_limit = 120s, .output = "slow\n"},
       "Site script stopped after 120 s.\nslow"},
      {{.timed_out = true, .time_limit = 300ms}, "Site script stopped after 1 s."},
      {{.start_error = "No such file"}, "Site script could not start: No such file"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_outcome(c.outcome), c.text) << c.text;
}

TEST(SiteScript, LastLinesKeepsTheEndOfTheText) {
  // Line breaks at the end go before lines are counted, but a blank line further up counts as one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"one", "one"},
      {"one\n", "one"},
      {"one\ntwo\nthree\n\n", "two\nthree"},
      {"one\r\ntwo\r\n", "one\r\ntwo"},
      {"\n\nlast", "\nlast"},
  };
  for (const auto& [text, tail] : cases) EXPECT_EQ(last_lines(text, 2), tail) << text;
  EXPECT_EQ(last_lines("a\nb", 0), "");
}

TEST(SiteScript, TheEnvironmentLeavesOutTheApiKeys) {
  Environment env;
  env.variables = {{"PATH", "/bin"},
                   {"DEEPSEEK_API_KEY", "sk-1"},
                   {"ANTHROPIC_API_KEY", "sk-2"},
                   {"HOME", "/home/u"},
                   {"EMPTY", ""}};
  // The list comes in name order, and an empty value still gives an entry.
  EXPECT_EQ(site_script_environment(env),
            (std::vector<std::string>{"EMPTY=", "HOME=/home/u", "PATH=/bin"}));
}

}  // namespace
}  // namespace quillmoor::test
