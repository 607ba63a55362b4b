/*
 * Checks how long a post is for each network and where LinkedIn cuts its preview. The X length is
 * a weighted sum, the LinkedIn length counts characters as a reader sees them, and the fold is an
 * offset in bytes, so the three numbers can't be compared directly.
 */
#include "state/text/social_length.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::test {
namespace {

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(SocialLength, XWeighsLikeX) {
  // Weights add up over the text: "a → b…" is four plain characters plus 2 for the arrow and 2 for
  // the ellipsis, so 8.
  struct Case {
    const char* what;
    std::string text;
    int length;
  } cases[] = {
      {"empty", "", 0},
      {"Latin", "Bonjour, ça va ?", 16},
      {"decomposed accent is one after NFC", "e\u0301t\u00e9", 3},
      {"CJK counts 2 each", "日本語", 6},
      {"curly quotes and dashes count 1", "“oui” — non", 11},
      {"an arrow and an ellipsis count 2", "a → b…", 8},
      {"a URL counts 23 however long",
       "Read https://example.com/a/very/long/path/that/goes/on?x=1 now", 5 + 23 + 4},
      {"short URL too", "http://a.b", 23},
      {"www. without a scheme", "see www.example.com", 4 + 23},
      {"no URL inside a word", "xhttps://a.b", 12},
      {"an emoji counts 2", "ok 👍", 5},
      {"skin tone, family and flag sequences count 2 each", "👍🏽👨‍👩‍👧🇫🇷",
       6},
      {"a digit is no emoji", "#1", 2},
      {"at the limit", repeat("a", 280), 280},
  };
  for (const auto& c : cases) EXPECT_EQ(x_weighted_length(c.text), c.length) << c.what;
}

TEST(SocialLength, LinkedInCountsCharactersAsSeen) {
  EXPECT_EQ(linkedin_length(""), 0);
  EXPECT_EQ(linkedin_length("Bonjour"), 7);
  EXPECT_EQ(linkedin_length("e\u0301"), 1);
  // The joined family is one character, then a space and two letters.
  EXPECT_EQ(linkedin_length("👨‍👩‍👧 ok"), 4);
  EXPECT_EQ(linkedin_length("a\nb"), 3);
}

TEST(SocialLength, LinkedInFoldsAfter210CharactersOrThreeLines) {
  // The fold can be used to cut the string: 210 times "é" at two bytes each gives 420. The third
  // line break lies before the fold, so "one\ntwo\nthree\n" gives 4 + 4 + 6 = 14.
  struct Case {
    const char* what;
    std::string text;
    std::size_t fold;
  } cases[] = {
      {"short text shows whole", "Bonjour", 7},
      {"exactly 210 characters show whole", repeat("a", 210), 210},
      {"211 characters fold after 210", repeat("a", 211), 210},
      {"fold counts characters, not bytes", repeat("é", 250), 420},
      {"an emoji sequence is never cut", repeat("a", 209) + "👨‍👩‍👧" + "bc",
       209 + std::string("👨‍👩‍👧").size()},
      {"the fourth line folds", "one\ntwo\nthree\nfour", 14},
      {"blank lines count as lines", "one\n\n\nfour", 6},
      {"three lines and a final line break show whole", "one\ntwo\nthree\n", 14},
      {"whichever comes first: characters", repeat("a", 300) + "\nb\nc\nd", 210},
  };
  for (const auto& c : cases) EXPECT_EQ(linkedin_fold(c.text), c.fold) << c.what;
}

}  // namespace
}  // namespace quillmoor::test
