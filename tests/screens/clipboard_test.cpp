/*
 * Sends texts with quotes, line endings, script tags and Unicode separators through
 * copy_to_clipboard into one headless host, and expects each to come out unchanged as the newest
 * copy.
 */
#include "screens/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/headless_host.h"

namespace quillmoor::test {
namespace {

TEST(CopyToClipboard, TheExactTextArrives) {
  const std::string_view texts[] = {
      "plain text, é and 𝕏",
      "quotes \" ' and a backtick ` and ${x} and \\ backslashes \\\\",
      "crlf\r\nline\rcarriage returns kept\n",
      "</script><script>alert(1)</script>",
      "U+2028 \u2028 and U+2029 \u2029",
      "",
  };
  HeadlessHost host;
  for (const auto text : texts) {
    copy_to_clipboard(host, text);
    ASSERT_FALSE(host.copies().empty());
    EXPECT_EQ(host.copies().back(), text);
  }
  // One copy per text, the empty one included: nothing is skipped or copied twice.
  EXPECT_EQ(host.copies().size(), std::size(texts));
}

}  // namespace
}  // namespace quillmoor::test
