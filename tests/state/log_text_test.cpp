/*
 * Checks that text bound for a log has its control characters, line separators and ill-formed
 * bytes written as visible escapes, while accented letters pass unchanged.
 */
#include "state/text/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor::test {
namespace {

TEST(ForLog, WritesControlCharactersSeparatorsAndIllFormedBytesAsEscapes) {
  struct Case {
    std::string_view text;
    std::string_view logged;
  };
  // A valid character is escaped by its code point, so bytes C2 9B give 009B; a lone E9 by its
  // byte.
  const Case cases[] = {
      {"/home/me/blog été/café.md", "/home/me/blog été/café.md"},
      {"a\nb\tc\rd", "a\\u{000A}b\\u{0009}c\\u{000D}d"},
      {"\x1b[2Jtitle\x7f", "\\u{001B}[2Jtitle\\u{007F}"},
      {"c1 \xC2\x9B here", "c1 \\u{009B} here"},
      {"line\xE2\x80\xA8sep", "line\\u{2028}sep"},
      {"caf\xE9.md", "caf\\xE9.md"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.logged));
    EXPECT_EQ(for_log(c.text), c.logged);
  }
}

}  // namespace
}  // namespace quillmoor::test
