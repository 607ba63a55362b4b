// The length counters and LinkedIn's fold on the teaser cards and the LinkedIn preview card.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

// `times` counts whole units, not bytes, so a multi-byte character can be repeated: repeat("日",
// 141) holds 141 characters in 423 bytes.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(SocialCards, CountersShowTheLengthAndTurnRedOverTheLimit) {
  // The link is 220 characters long, yet the case at both limits expects 280 for 256 letters, a
  // space and this link. A link therefore counts as 23 on X, whatever its length: 256 + 1 + 23 =
  // 280.
  const std::string url = "https://example.com/" + repeat("x", 200);
  // The expected numbers depend on each network's way of counting. On X an emoji or a CJK
  // character weighs two: "Salut 👋" gives 6 + 2 = 8, and 141 times "日" gives 282. A text exactly
  // at a limit is still accepted, so the red class starts at 3001 and not at 3000.
  struct Case {
    const char* what;
    std::string linkedin;
    std::string twitter;
    Texts counters;
    Texts classes;
  } cases[] = {
      {"short", "Hello", "Salut 👋", {"5 / 3000", "8 / 280"}, {"char-count", "char-count"}},
      {"at both limits",
       repeat("a", 3000),
       repeat("a", 256) + " " + url,
       {"3000 / 3000", "280 / 280"},
       {"char-count", "char-count"}},
      {"over both limits",
       repeat("a", 3001),
       repeat("日", 141),
       {"3001 / 3000 — too long", "282 / 280 — too long"},
       {"char-count over", "char-count over"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    app.write_file("content/fr/queue/a.md", post_text({.title = "A"}));
    app.write_file("content/fr/queue/a.social.json",
                   nlohmann::json{{"linkedin", c.linkedin}, {"twitter", c.twitter}}.dump());
    app.open_project();
    app.click(".post-item-title", "A");
    EXPECT_EQ(app.texts(".social-card .char-count"), c.counters);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Texts{app.classes(".char-count", 0), app.classes(".char-count", 1)}), c.classes);
  }
}

TEST(SocialCards, LinkedInCardsShowWhereTheTextFolds) {
  const std::string head = "Line one\nLine two\nLine three\n";
  // The three lines of the head take 9 + 9 + 11 = 29 characters with their line breaks, and the
  // last line takes 27, which gives the 56 the counter must show below.
  const std::string body = head + "Line four, behind the fold.";
  TestApp app;
  app.write_file("content/fr/queue/a.md", post_text({.title = "A"}));
  app.write_file("content/fr/queue/a.social.json",
                 nlohmann::json{{"linkedin", body}, {"twitter", body}}.dump());
  app.write_file("content/fr/linkedin/queue/p.md", linkedin_file("Topic", "2025-03-01", body));
  app.write_file("content/fr/linkedin/queue/short.md",
                 linkedin_file("Short", "2025-03-02", "Two\nlines"));
  app.open_project();

  app.click(".post-item-title", "A");
  // The LinkedIn teaser folds; the X teaser does not. The card's text is the whole teaser.
  EXPECT_EQ(app.texts(".social-fold"), Texts{"Line four, behind the fold."});
  EXPECT_EQ(app.texts(".social-card-body"), (Texts{body, body}));

  app.click(".tab", "LinkedIn");
  app.click(".post-item-title", "Topic");
  EXPECT_EQ(app.texts(".social-fold"), Texts{"Line four, behind the fold."});
  EXPECT_EQ(app.text(".social-card-body"), body);
  EXPECT_EQ(app.text(".char-count"), "56 / 3000");

  // Two lines stay within the three that show before the fold, so no fold element may appear at
  // all.
  app.click(".post-item-title", "Short");
  EXPECT_FALSE(app.exists(".social-fold"));
}

}  // namespace
}  // namespace quillmoor::test
