/*
 * Publishing is checked as a change to text: front matter goes in as a string and must come back
 * with status, date and draft flag updated and everything else as it was. Two publishers are
 * compared, one for the own layout and one for site generators, and their output is read back with
 * the reader's own functions so that all of them agree on where front matter ends. The time is
 * passed in and never taken from the clock, so every expected text is exact.
 */
#include "state/site/site_publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "state/project/post_files.h"
#include "state/site/front_matter.h"

namespace quillmoor::test {
namespace {

// 09:05:07 on 14 December 2026, one hour east of UTC.
const LocalTime kNow{
    .date = "2026-12-14", .hour = 9, .minute = 5, .second = 7, .utc_offset_minutes = 60};

TEST(SitePublish, ADateKeepsTheFormItWasWrittenIn) {
  // Two hours east of UTC at half past midnight, so the time in UTC is 22:30 on the day before and
  // the date has to move back too.
  const LocalTime half_past_midnight{
      .date = "2026-12-14", .hour = 0, .minute = 30, .second = 0, .utc_offset_minutes = 120};
  // An offset that is negative and not a whole hour: -330 minutes is -05:30.
  const LocalTime west{
      .date = "2026-12-14", .hour = 9, .minute = 5, .second = 7, .utc_offset_minutes = -330};
  const struct {
    // The value as it stands in the file, with its quotes, which must come back unchanged around
    // the new date.
    const char* value;
    LocalTime now;
    // A value ending in Z is converted, so 09:05:07 at +01:00 becomes 08:05:07Z; other offsets are
    // replaced by the current one. The short +01 form survives only for whole hours, so west turns
    // it into -05:30. Fractions keep their number of digits as zeros. A form that is not
    // recognised, such as "March 5, 2024" or a time with only an hour, becomes the bare date.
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

// With Clear, the flag is set to false or added where it is missing. A missing date is not added,
// though an empty one is filled.
TEST(SitePublish, HugoPostsTurnTheirDraftFlagOffInTheFrontMatterOnly) {
  const struct {
    const char* name;
    // Many texts repeat the same keys in the body or in a nested table, where a plain search and
    // replace would change them as well.
    std::string text;
    // Spacing, comments, quotes and line endings stay as written. In TOML the new flag goes above
    // [params], because a key below that line would belong to the table. Of two draft lines the
    // first is set to false and the second removed.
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
      {"TOML flag added before the first table",
       "+++\ntitle = \"X\"\n[params]\ndraft = true\n+++\n",
       "+++\ntitle = \"X\"\ndraft = false\n[params]\ndraft = true\n+++\n"},
      {"a repeated flag is left once", "---\ndraft: true\ntitle: X\ndraft: true\n---\n",
       "---\ndraft: false\ntitle: X\n---\n"},
      {"JSON",
       "{\n  \"title\": \"X\",\n  \"date\": \"2024-03-05T10:00:00+01:00\",\n  \"draft\": "
       "true\n}\nB",
       "{\n  \"title\": \"X\",\n  \"date\": \"2026-12-14T09:05:07+01:00\",\n  \"draft\": "
       "false\n}\nB"},
      {"JSON flag added", "{\n  \"title\": \"X\"\n}\n",
       "{\n  \"title\": \"X\",\n  \"draft\": false\n}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(generator_published_text(c.text, kNow, DraftFlag::Clear), c.expected) << c.name;
}

TEST(SitePublish, JekyllPostsKeepTheirDraftFlag) {
  // Keep still updates date and status, but neither changes nor adds a draft flag.
  EXPECT_EQ(generator_published_text("---\ndate: 2024-03-05 10:00:00 +0100\nstatus: draft\n---\n",
                                     kNow, DraftFlag::Keep),
            "---\ndate: 2026-12-14 09:05:07 +0100\nstatus: published\n---\n");
  // With no date, status or flag to update, the text comes back as it was.
  EXPECT_EQ(generator_published_text("---\ntitle: X\n---\n", kNow, DraftFlag::Keep),
            "---\ntitle: X\n---\n");
}

// A status line after the closing fence is body for the reader and for both publishers,
// and the body reads the same once published.
TEST(SitePublish, PublishersEndTheFrontMatterWhereTheReaderDoes) {
  // Only the first three characters of the closing line are the fence: ---more leaves "more" at
  // the start of the body, and four dashes leave one. Newlines right after the fence are dropped,
  // but a space or carriage return there stops that and stays in the body.
  const struct {
    const char* name;
    std::string text;
    std::string body;  // as the reader takes it
    // False where the reader finds no front matter; the status line is then body and must not be
    // changed.
    bool front_matter;
  } cases[] = {
      {"a fence line with more after it", "---\nstatus: draft\n---more\nstatus: draft\n",
       "more\nstatus: draft\n", true},
      {"a fence line of four dashes", "---\nstatus: draft\n----\nstatus: draft\n",
       "-\nstatus: draft\n", true},
      {"a trailing space", "---\nstatus: draft\n--- \nstatus: draft\n", " \nstatus: draft\n", true},
      {"CRLF", "---\r\nstatus: draft\r\n---\r\nstatus: draft\r\n", "\r\nstatus: draft\r\n", true},
      {"a byte-order mark", "\xEF\xBB\xBF---\nstatus: draft\n---\nstatus: draft\n",
       "status: draft\n", true},
      {"blank lines before the fence", "\n \t\r\n---\nstatus: draft\n---\n\nstatus: draft\n",
       "status: draft\n", true},
      {"text on the opening fence line", "--- x\nstatus: draft\n---\nstatus: draft\n",
       "status: draft\n", true},
      {"no closing fence", "---\nstatus: draft\n", "---\nstatus: draft\n", false},
      {"a fence after text", "Intro\n---\nstatus: draft\n---\n", "Intro\n---\nstatus: draft\n---\n",
       false},
      {"TOML", "+++\nstatus = \"draft\"\n+++\nstatus = \"draft\"\n", "status = \"draft\"\n", true},
      {"TOML closed by a longer line", "+++\nstatus = 'draft'\n++++\nstatus = 'draft'\n",
       "+\nstatus = 'draft'\n", true},
      {"JSON", "{\"status\": \"draft\"}\nstatus: draft\n", "status: draft\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_front_matter(c.text).body, c.body);
    // The own layout's publisher and both modes of the generator one must all keep to the same
    // boundary.
    for (const std::string& published :
         {published_text(c.text, kNow.date),
          generator_published_text(c.text, kNow, DraftFlag::Keep),
          generator_published_text(c.text, kNow, DraftFlag::Clear)}) {
      if (!c.front_matter) {
        EXPECT_EQ(published, c.text);
        // There is no status to read back from a text without front matter.
        continue;
      }
      EXPECT_TRUE(published.ends_with(c.body)) << published;
      // Reads the result again, since an edit could leave the body's text intact and still move
      // the place where the reader starts it.
      const FrontMatterParts parts = find_front_matter(published);
      EXPECT_EQ(parts.body, c.body);
      EXPECT_EQ(front_matter_values(parts, std::array<std::string_view, 1>{"status"})[0],
                "published")
          << published;
    }
  }
}

// However status and date are written, both publishers make them published and today, and
// the reader reads them so. The own layout writes its date in double quotes.
TEST(SitePublish, StatusAndDateArePublishedHoweverTheyAreWritten) {
  const struct {
    const char* name;
    std::string text;
    // Status keeps the quotes it had, while the date is always rewritten in double quotes and
    // loses any time. A missing space is put in before it, so date :2024-01-05 becomes date :
    // "2026-12-14".
    std::string published;  // by the own layout
  } cases[] = {
      {"double quotes", "---\nstatus: \"draft\"\ndate: \"2024-01-05\"\n---\nB",
       "---\nstatus: \"published\"\ndate: \"2026-12-14\"\n---\nB"},
      {"single quotes", "---\nstatus: 'draft'\ndate: '2024-01-05'\n---\nB",
       "---\nstatus: 'published'\ndate: \"2026-12-14\"\n---\nB"},
      {"no quotes", "---\nstatus: draft\ndate: 2024-01-05\n---\nB",
       "---\nstatus: published\ndate: \"2026-12-14\"\n---\nB"},
      {"spaces around the colon", "---\nstatus :  draft \ndate :2024-01-05\n---\nB",
       "---\nstatus :  published \ndate : \"2026-12-14\"\n---\nB"},
      {"quoted keys", "---\n\"status\": draft\n'date': 2024-01-05T10:00:00Z\n---\nB",
       "---\n\"status\": published\n'date': \"2026-12-14\"\n---\nB"},
      {"comments", "---\nstatus: draft # until read\ndate: 2024-01-05 # first\n---\nB",
       "---\nstatus: published # until read\ndate: \"2026-12-14\" # first\n---\nB"},
      {"CRLF", "---\r\nstatus: draft\r\ndate: 2024-01-05\r\n---\r\nB",
       "---\r\nstatus: published\r\ndate: \"2026-12-14\"\r\n---\r\nB"},
      {"repeated", "---\nstatus: published\ndate: 2024-01-05\nstatus: draft\n---\nB",
       "---\nstatus: published\ndate: \"2026-12-14\"\n---\nB"},
      {"TOML", "+++\nstatus = \"draft\"\ndate = 2024-01-05\n+++\nB",
       "+++\nstatus = \"published\"\ndate = \"2026-12-14\"\n+++\nB"},
      {"TOML, quoted keys", "+++\n\"status\" = 'draft'\n'date'=2024-01-05\n+++\nB",
       "+++\n\"status\" = 'published'\n'date'= \"2026-12-14\"\n+++\nB"},
      {"JSON", "{\n  \"status\": \"draft\",\n  \"date\": \"2024-01-05\"\n}\nB",
       "{\n  \"status\": \"published\",\n  \"date\": \"2026-12-14\"\n}\nB"},
  };
  // The values come back in the order of these keys, which the unpacking into status and date
  // below depends on.
  constexpr std::array<std::string_view, 2> kKeys{"status", "date"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(published_text(c.text, kNow.date), c.published);
    // Only the own layout's text is compared as a whole. The generator's keeps the form of the
    // date, so it is checked through the reader.
    for (const std::string& published : {published_text(c.text, kNow.date),
                                         generator_published_text(c.text, kNow, DraftFlag::Keep)}) {
      const auto [status, date] = front_matter_values(find_front_matter(published), kKeys);
      EXPECT_EQ(status, "published") << published;
      // Compares the day alone, because the generator keeps a time where there was one:
      // 2024-01-05T10:00:00Z becomes 2026-12-14T08:05:07Z.
      EXPECT_EQ(display_date(date, "x.md"), kNow.date) << published;
      const FrontMatter parsed = FrontMatter::parse(published);
      // Counts the status entries left. The repeated case starts with two, and a leftover draft
      // line would contradict the published one.
      EXPECT_EQ(
          std::ranges::count(parsed.entries(), std::string_view("status"), &FrontMatterEntry::key),
          1)
          << published;
      EXPECT_EQ(parsed.body(), find_front_matter(c.text).body);
    }
  }
  // A status other than draft is the author's.
  EXPECT_EQ(published_text("---\nstatus: review\n---\nB", kNow.date),
            "---\nstatus: review\n---\nB");
}

// The date goes in front of the file name and not of its folder, and replaces a date already
// there. In 2024-01-02.md nothing follows the date, so it is taken as the name itself and kept.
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
