#include "state/site_publish.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::test {
namespace {

// 09:05:07 on 14 December 2026, one hour east of UTC.
const LocalTime kNow{
    .date = "2026-12-14", .hour = 9, .minute = 5, .second = 7, .utc_offset_minutes = 60};

TEST(SitePublish, ADateKeepsTheFormItWasWrittenIn) {
  const LocalTime half_past_midnight{
      .date = "2026-12-14", .hour = 0, .minute = 30, .second = 0, .utc_offset_minutes = 120};
  const LocalTime west{
      .date = "2026-12-14", .hour = 9, .minute = 5, .second = 7, .utc_offset_minutes = -330};
  const struct {
    const char* value;
    LocalTime now;
    const char* expected;
  } cases[] = {
      {"2024-03-05", kNow, "2026-12-14"},
      {R"("2024-03-05")", kNow, R"("2026-12-14")"},
      {"'2024-03-05T10:00:00+01:00'", kNow, "'2026-12-14T09:05:07+01:00'"},
      {"2024-03-05T10:00:00+01:00", west, "2026-12-14T09:05:07-05:30"},
      {"2024-03-05T10:00:00Z", kNow, "2026-12-14T08:05:07Z"},
      {"2024-03-05T10:00:00Z", half_past_midnight, "2026-12-13T22:30:00Z"},
      {"2024-03-05 10:00:00 +0100", kNow, "2026-12-14 09:05:07 +0100"},
      {"2024-03-05T10:00:00+01", kNow, "2026-12-14T09:05:07+01"},
      {"2024-03-05T10:00:00+01", west, "2026-12-14T09:05:07-05:30"},
      {"2024-03-05T10:00", kNow, "2026-12-14T09:05"},
      {"2024-03-05T10:00:00", kNow, "2026-12-14T09:05:07"},
      {"2024-03-05T10:00:00.123+01:00", kNow, "2026-12-14T09:05:07.000+01:00"},
      {R"("March 5, 2024")", kNow, R"("2026-12-14")"},
      {"2024-03-05T10", kNow, "2026-12-14"},
      {"", kNow, "2026-12-14"},
  };
  for (const auto& c : cases) EXPECT_EQ(restamped_date(c.value, c.now), c.expected) << c.value;
}

TEST(SitePublish, HugoPostsTurnTheirDraftFlagOffInTheFrontMatterOnly) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"YAML flag and date-time",
       "---\ntitle: 'X'\ndate: 2024-03-05T10:00:00+01:00\ndraft: true\n---\n\n"
       "draft: true\ndate: 2024-03-05\nstatus: draft\n",
       "---\ntitle: 'X'\ndate: 2026-12-14T09:05:07+01:00\ndraft: false\n---\n\n"
       "draft: true\ndate: 2024-03-05\nstatus: draft\n"},
      {"YAML flag added, quoted bare date and status",
       "---\ntitle: X\ndate: \"2024-03-05\"\nstatus: \"draft\"\n---\nBody",
       "---\ntitle: X\ndate: \"2026-12-14\"\nstatus: \"published\"\ndraft: false\n---\nBody"},
      {"TOML",
       "+++\ntitle = \"X\"\ndate = 2024-03-05T10:00:00+01:00\ndraft = true\n+++\n\ndraft = true\n",
       "+++\ntitle = \"X\"\ndate = 2026-12-14T09:05:07+01:00\ndraft = false\n+++\n\n"
       "draft = true\n"},
      {"TOML flag added", "+++\ntitle = \"X\"\n+++\nBody",
       "+++\ntitle = \"X\"\ndraft = false\n+++\nBody"},
      {"CRLF, byte-order mark and blank lines before the fence",
       "\xEF\xBB\xBF\r\n---\r\ntitle: X\r\ndate: 2024-03-05 # first day\r\n---\r\nBody",
       "\xEF\xBB\xBF\r\n---\r\ntitle: X\r\ndate: 2026-12-14 # first day\r\ndraft: false\r\n"
       "---\r\nBody"},
      {"nested and longer keys stay",
       "---\ndraft:   yes\ndateModified: 2024-01-01\nmeta:\n  date: 2024-01-01\n  draft: "
       "true\n---\n",
       "---\ndraft:   false\ndateModified: 2024-01-01\nmeta:\n  date: 2024-01-01\n  draft: true\n"
       "---\n"},
      {"an empty date is filled", "---\ndate:\ndraft: false\n---\n",
       "---\ndate: 2026-12-14\ndraft: false\n---\n"},
      {"no front matter", "draft: true\n\nBody", "draft: true\n\nBody"},
      {"unclosed front matter", "---\ndraft: true\nBody", "---\ndraft: true\nBody"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(generator_published_text(c.text, kNow, DraftFlag::Clear), c.expected) << c.name;
}

TEST(SitePublish, JekyllPostsKeepTheirDraftFlag) {
  EXPECT_EQ(generator_published_text("---\ndate: 2024-03-05 10:00:00 +0100\nstatus: draft\n---\n",
                                     kNow, DraftFlag::Keep),
            "---\ndate: 2026-12-14 09:05:07 +0100\nstatus: published\n---\n");
  EXPECT_EQ(generator_published_text("---\ntitle: X\n---\n", kNow, DraftFlag::Keep),
            "---\ntitle: X\n---\n");
}

TEST(SitePublish, JekyllNamesCarryThePublishingDate) {
  const std::pair<const char*, const char*> cases[] = {
      {"x.md", "2026-12-14-x.md"},
      {"2024-01-02-x.md", "2026-12-14-x.md"},
      {"sub/x.md", "sub/2026-12-14-x.md"},
      {"2024-01-02.md", "2026-12-14-2024-01-02.md"},
  };
  for (const auto& [name, dated] : cases) EXPECT_EQ(dated_post_name(name, "2026-12-14"), dated);
}

}  // namespace
}  // namespace quillmoor::test
