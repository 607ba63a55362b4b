/*
 * Checks how the front matter of a post is found, read and edited in YAML, TOML and JSON. A text
 * is first cut into front matter and body; front_matter_values then turns the front matter into
 * texts to show, and display_date shortens a date. YAML has two readers, one that goes by lines
 * and one that follows the parser, and they must agree on plain lines. with_front_matter_field
 * edits a whole text, and its results are read back through those same functions, so a change to a
 * reader can also fail the editing tests.
 */
#include "state/site/front_matter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::test {
namespace {

// The front matter begins right after the three opening dashes and ends before the line feed of
// the closing fence, which is why "---\ntitle: x\n---" gives "\ntitle: x" with its leading line
// feed. Any text may follow the three closing dashes: from "\n----more" the fourth dash goes to
// the body, as "-more".
TEST(SplitFrontMatter, FindsTheFencesByTheirCharactersAlone) {
  struct Case {
    std::string text;
    std::string front_matter;
    // Line feeds right after the closing fence are dropped, but a carriage return ends that, so a
    // CRLF text keeps its blank lines. Without a complete pair of fences the body is the whole
    // text, unchanged.
    std::string body;
  };
  const Case cases[] = {
      {"---\ntitle: x\n---\n\n\nBody", "\ntitle: x", "Body"},
      {"---\r\ntitle: x\r\n---\r\n\r\nBody", "\r\ntitle: x\r", "\r\n\r\nBody"},
      {"---\ntitle: x\n", "", "---\ntitle: x\n"},
      {"no front matter\n---\n", "", "no front matter\n---\n"},
      {"---", "", "---"},
      {"--", "", "--"},
      {"", "", ""},
      {"---\n---", "", ""},
      {"--- inline\nk: v\n----more\nrest", " inline\nk: v", "-more\nrest"},
      {"---\na\n---tail\n", "\na", "tail\n"},
      {" ---\na\n---\n", "", " ---\na\n---\n"},
      // The Markdown preview renders the body of these.
      {"---\ntitle: \"A\"\n---\n\n# Hi\n", "\ntitle: \"A\"", "# Hi\n"},
      {"# Hi\n---\nx", "", "# Hi\n---\nx"},
      {"---\ntitle: x\n----\nbody", "\ntitle: x", "-\nbody"},
      {"---\na\n---\r\n\nbody", "\na", "\r\n\nbody"},  // only line feeds are removed
      {"---\na\n---\n\n\n", "\na", ""},
      {"---\n---\nbody", "", "body"},
      {" ---\na\n---\nbody", "", " ---\na\n---\nbody"},
      {"---\na\n---\nb\n---\nc", "\na", "b\n---\nc"},  // the first closing fence wins
  };
  for (const auto& c : cases) {
    // An empty front matter and none at all both give "" here. The body tells them apart:
    // "---\n---" leaves "", while "---" comes back whole.
    const auto [front_matter, body] = split_front_matter(c.text);
    EXPECT_EQ(front_matter, c.front_matter) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

// A byte order mark and blank lines are skipped to find the fence, but they return to the body
// when no front matter follows. The fence itself must start its line, so "\n  ---" does not open
// one, and it must be closed by a fence of the same kind.
TEST(FindFrontMatter, AcceptsAMarkAndBlankLinesBeforeAYamlOrTomlFence) {
  using enum FrontMatterFormat;
  struct Case {
    std::string text;
    // For YAML and TOML the fences are left out; for JSON the braces belong to the object and stay
    // in. A brace inside a JSON string does not end the object, as the value "}" shows.
    std::string front_matter;
    std::string body;
    // None also covers text that merely starts with a brace: a "{{<" shortcode, an object that is
    // not closed, and braces around something that is not JSON.
    FrontMatterFormat format;
  };
  const Case cases[] = {
      {"---\ntitle: x\n---\nBody", "\ntitle: x", "Body", Yaml},
      {"\xEF\xBB\xBF---\ntitle: x\n---\nBody", "\ntitle: x", "Body", Yaml},
      {"\n\n---\ntitle: x\n---\nBody", "\ntitle: x", "Body", Yaml},
      {"\xEF\xBB\xBF \t\r\n\r\n---\r\na: 1\r\n---\r\nBody", "\r\na: 1\r", "\r\nBody", Yaml},
      {"+++\ntitle = \"x\"\n+++\n\nBody", "\ntitle = \"x\"", "Body", Toml},
      {"\n+++\na = 1\n+++\n", "\na = 1", "", Toml},
      {"+++\na = 1\n---\nBody", "", "+++\na = 1\n---\nBody", None},  // fences of two kinds
      {"---\na: 1\n+++\nBody", "", "---\na: 1\n+++\nBody", None},
      {"\nText\n---\na\n---\n", "", "\nText\n---\na\n---\n", None},
      {"\n  ---\na\n---\n", "", "\n  ---\na\n---\n", None},
      {"\n\n", "", "\n\n", None},
      {"\xEF\xBB\xBFBody", "", "\xEF\xBB\xBFBody", None},
      // JSON front matter is the object the text starts with.
      {"{\"title\": \"x\"}\n\nBody", "{\"title\": \"x\"}", "Body", Json},
      {"\xEF\xBB\xBF\n{\n  \"a\": {\"b\": \"}\"},\n  \"c\": [1, 2]\n}\nBody",
       "{\n  \"a\": {\"b\": \"}\"},\n  \"c\": [1, 2]\n}", "Body", Json},
      {"{}\r\nBody", "{}", "\r\nBody", Json},
      {"{{< youtube id >}}\nText", "", "{{< youtube id >}}\nText", None},
      {"{\"a\": 1\nBody", "", "{\"a\": 1\nBody", None},
      {"{ not json }\n", "", "{ not json }\n", None},
  };
  for (const auto& c : cases) {
    const FrontMatterParts parts = find_front_matter(c.text);
    EXPECT_EQ(parts.front_matter, c.front_matter) << c.text;
    EXPECT_EQ(parts.body, c.body) << c.text;
    EXPECT_EQ(parts.format, c.format) << c.text;
    // The shorter function must cut each text at the same places, JSON and TOML included; it just
    // does not tell the format.
    EXPECT_EQ(split_front_matter(c.text), std::pair(parts.front_matter, parts.body)) << c.text;
  }
}

TEST(FrontMatterValues, ReadYamlTomlAndJsonAsTextsToShow) {
  struct Case {
    std::string text;
    // No value means the key is missing, null or holds a mapping. Lists are joined with ", " and
    // lose the items that are null or objects: ["a", 1, null, {}] shows "a, 1". Numbers, booleans
    // and dates appear as written, and of two equal keys the first counts.
    std::optional<std::string> title;
    std::optional<std::string> date;
  };
  // Broken YAML still yields what its lines show: the unclosed "Open quote loses its one quote
  // mark, and [unclosed is shown as it stands. Broken TOML has no such second reader and gives no
  // values.
  const Case cases[] = {
      {"---\ntitle: \"Quoted\"\ndate: 2024-03-05\n---\n", "Quoted", "2024-03-05"},
      {"---\ntitle: '5 conseils pour l''\u00e9t\u00e9'\n---\n", "5 conseils pour l'\u00e9t\u00e9",
       std::nullopt},
      {"---\ntitle: >-\n  A folded\n  title\ndate: 2024-03-05T10:00:00+01:00\n---\n",
       "A folded title", "2024-03-05T10:00:00+01:00"},
      {"---\ntitle: |\n  Two\n  lines\n---\n", "Two\nlines", std::nullopt},
      {"---\ntitle: \"Escaped \\\"quote\\\"\"\n---\n", "Escaped \"quote\"", std::nullopt},
      {"---\ntitle:\n  - one\n  - 2\n---\n", "one, 2", std::nullopt},
      {"---\ntitle: 2024\ndate: true\n---\n", "2024", "true"},
      {"---\ntitle: ~\ndate:\n---\n", std::nullopt, std::nullopt},
      {"---\ntitle: \"  Spaced  \"\ntags: [a]\n---\n", "  Spaced  ", std::nullopt},
      // Written by the program: a backslash without an inner quote is itself, not an escape.
      {"---\ntitle: \"C:\\temp \\n \\ x\"\ntags: [a]\n---\n", "C:\\temp \\n \\ x", std::nullopt},
      // CRLF: the front matter ends in a carriage return, right after a quoted value.
      {"---\r\ntitle: 'Single'\r\ndate: \"2024-03-05\"\r\n---\r\n", "Single", "2024-03-05"},
      {"---\ntitle:\n  en: nested\n---\n", std::nullopt, std::nullopt},
      {"---\ntitle: First\ntitle: Second\n---\n", "First", std::nullopt},
      {"---\ntitle: \"Open quote\ndate: [unclosed\n---\n", "Open quote", "[unclosed"},
      {"---\ntitle: Bad: yaml: here\n  date: x\n---\n", "Bad: yaml: here", std::nullopt},
      {"+++\ntitle = \"Toml\"\ndate = 2024-03-05T10:00:00+01:00\n+++\n", "Toml",
       "2024-03-05T10:00:00+01:00"},
      {"+++\ntitle = 'Literal'\ndate = 2024-03-05\n+++\n", "Literal", "2024-03-05"},
      {"+++\ntitle = [\"a\", \"b\"]\ndate = 12\n+++\n", "a, b", "12"},
      {"+++\ntitle = \"broken\n+++\n", std::nullopt, std::nullopt},
      {"No front matter\ntitle: x\n", std::nullopt, std::nullopt},
      {"{\n  \"title\": \" Json \",\n  \"date\": \"2024-03-05\"\n}\nBody", " Json ", "2024-03-05"},
      {"{\"title\": [\"a\", 1, null, {}], \"date\": 20240305, \"title\": \"second\"}", "a, 1",
       "20240305"},
      {"{\"title\": null, \"date\": {\"day\": 5}}", std::nullopt, std::nullopt},
      // YAML that uses an alias is read by the line reader; an anchor alone is harmless.
      {"---\ntitle: &t Anchored\ndate: *t\n---\n", "&t Anchored", "*t"},
      {"---\ntitle: &t Anchored\ndate: [2024]\n---\n", "Anchored", "2024"},
  };
  for (const auto& c : cases) {
    // The result has one place for each key asked for, in the order of the keys, which is what
    // lets it be taken apart into title and date.
    const auto [title, date] = front_matter_values(
        find_front_matter(c.text), std::array<std::string_view, 2>{"title", "date"});
    EXPECT_EQ(title, c.title) << c.text;
    EXPECT_EQ(date, c.date) << c.text;
  }
}

TEST(FrontMatterValues, PlainLinesAreTheFastPathAndReadAsYamlDoes) {
  // Texts that the line reader and the YAML reader must read alike. Colons inside double quotes, a
  // dash or question mark inside a value, comment lines, blank lines and a trailing carriage
  // return are all still plain.
  const std::string plain[] = {
      "\ntitle: Hello world\ndate: 2024-03-05\n# comment: x\n\nlang: en\r",
      "\ntitle: \"Quoted, with: colon\"\nstatus: published",
      "\ntitle: caf\u00e9 -x ?y :z\nn: -1",
      "\r\ntitle: \"Quoted\"\r\nlang: \"en\"\r",
      "\ntitle: \"  spaced  \"",
  };
  // Each of these has something the two readers could take differently, or that is not clean text.
  // For 'single' the line reader keeps the quote marks while YAML drops them, so calling it plain
  // would change the title shown. The last ones hold a tab, half of a two-byte character, and a
  // control character inside a comment.
  const std::string other[] = {
      "\ntitle: 'single'",   "\ntitle: >-\n  folded", "\ntitle:",
      "\ntitle: ~",          "\ntitle: a # comment",  "\ntitle: \"esc\\\"\"",
      "\ntitle: say \"hi\"", "\ntitle:\"x\"",         "\n  title: indented",
      "\ntitle: [a]",        "\ntitle: - a",          "\ntitle: a: b",
      "\ntitle: \u00a0x",    " inline\ntitle: x",     "\ntitle: x:",
      "\ntitle: x\n\t\n",     "\ntitle: a\tb",         "\ntitle: caf\xC3",
      "\n#\x01\ntitle: x",
  };
  constexpr std::array<std::string_view, 4> kKeys{"title", "date", "lang", "status"};
  for (const std::string& fm : plain) {
    EXPECT_TRUE(has_only_plain_lines(fm)) << fm;
    std::array<std::optional<std::string>, 4> yaml;
    ASSERT_TRUE(read_yaml_values(fm, kKeys, yaml)) << fm;
    const auto lines = front_matter_fields(fm, kKeys);
    // Keys that a text does not have are compared too: both readers must leave them without a
    // value, not with an empty one.
    for (size_t i = 0; i < kKeys.size(); ++i)
      EXPECT_EQ(yaml[i], lines[i] ? std::optional(std::string(*lines[i])) : std::nullopt) << fm;
  }
  for (const std::string& fm : other) EXPECT_FALSE(has_only_plain_lines(fm)) << fm;
}

// The YAML reader follows the parser's events rather than a loaded tree, and shows what the
// tree holds.
TEST(ReadYamlValues, ShowsTheScalarsAndScalarListsOfTheTopLevelMapping) {
  // The empty key is there to tell a null key from an empty string: in "~: null key\n\"\": empty"
  // the value found for it must be "empty".
  constexpr std::array<std::string_view, 3> kKeys{"title", "tags", ""};
  struct Case {
    std::string yaml;
    // Whether the YAML could be read as a mapping at all. A list, a lone scalar, a comment, a
    // syntax error, an alias and too deep a nesting all give false.
    bool mapping;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> tags = std::nullopt;
    std::optional<std::string> empty = std::nullopt;
  };
  // Only scalars directly in a list are shown. In [b, [c], {d: e}, ~, '', f] the inner list, the
  // mapping and the null go, while the empty string stays as an empty item, which gives "b, , f".
  // An empty list gives "" rather than no value, and so does an empty scalar with an explicit tag.
  const Case cases[] = {
      {"title: a\ntags: [b, [c], {d: e}, ~, '', f]\n", true, "a", "b, , f"},
      {"tags: [a, {x: [y]}, b]\ntitle: [[1], 2]\n", true, "2", "a, b"},
      {"title:\n  - a\n  -\n  - - nested\n  - b\ntags:\n- a\n- b: c\n- d\n", true, "a, b", "a, d"},
      {"? [complex]\n: v\ntitle: t\n", true, "t"},
      {"? title\n: explicit\n", true, "explicit"},
      {"~: null key\n\"\": empty\ntitle: t\n", true, "t", std::nullopt, "empty"},
      {"{title: flow, tags: x}", true, "flow", "x"},
      // The first of repeated keys counts, even when it shows nothing.
      {"title: {a: 1}\ntitle: second\ntags: []\ntags: [a]\n", true, std::nullopt, ""},
      {"title: !!str 12\ntags: !custom [a]\n", true, "12", "a"},
      {"title: !!null\ntags: !!str\n", true, "", ""},
      {"title: &t anchored\ntags: &l [a, b]\n", true, "anchored", "a, b"},
      {"title: a\n...\nnot: [yaml\n", true, "a"},  // the first document alone
      {"- a\n- b\n", false},
      {"just text", false},
      {"# only a comment\n", false},
      {"~", false},
      {"title: a\nbad: [\n", false},
      {"title: &a [x]\ntags: *a\n", false},
      {"title: [a, *unknown]\n", false},
      {"title: " + std::string(600, '['), false},  // deeper than the parser goes
  };
  for (const Case& c : cases) {
    std::array<std::optional<std::string>, 3> found;
    EXPECT_EQ(read_yaml_values(c.yaml, kKeys, found), c.mapping) << c.yaml;
    // On failure the expected values are all absent. For "title: a\nbad: [\n" the title is read
    // before the error appears, yet it must not be left in the array.
    EXPECT_EQ(found, (std::array{c.title, c.tags, c.empty})) << c.yaml;
  }
}

// The value is cut to its date only when the whole of it is a date and time. "2024-03-05T10" has
// no minutes and "+1" is too short an offset, so both are shown in full, as is any other text.
TEST(DisplayDate, ShowsIsoDateTimesAsTheirDate) {
  struct Case {
    std::optional<std::string> value;
    // Asked only when the value is missing or empty. The date must be followed by a dash:
    // "2024-03-05-title.md" gives one, "2024-03-05.md" gives "".
    const char* file_name;
    std::string shown;
  };
  const Case cases[] = {
      {"2024-03-05", "x.md", "2024-03-05"},
      {"2024-03-05T10:00:00+01:00", "x.md", "2024-03-05"},
      {"2024-03-05T10:00:00Z", "x.md", "2024-03-05"},
      {"2024-03-05T10:00:00.123-05:00", "x.md", "2024-03-05"},
      {"2024-03-05 10:00:00 +0100", "x.md", "2024-03-05"},
      {"2024-03-05 10:00", "x.md", "2024-03-05"},
      {"2024-03-05T10:00:00", "x.md", "2024-03-05"},
      {"March 5, 2024", "x.md", "March 5, 2024"},
      {"2024-03-05 and more", "x.md", "2024-03-05 and more"},
      {"2024-03-05T10", "x.md", "2024-03-05T10"},
      {"2024-03-05T10:00:00+1", "x.md", "2024-03-05T10:00:00+1"},
      {"05/03/2024", "2024-01-01-x.md", "05/03/2024"},
      {std::nullopt, "2024-03-05-title.md", "2024-03-05"},
      {"", "2024-03-05-title.md", "2024-03-05"},
      {std::nullopt, "2024-03-05.md", ""},
      {std::nullopt, "title.md", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display_date(c.value, c.file_name), c.shown) << c.value.value_or("-") << c.file_name;
}

TEST(FrontMatterField, ReadsTheFirstMatchingLineLeniently) {
  // Begins with a line feed, as a front matter does once its opening fence is cut off.
  const std::string fm =
      "\ntitle:\"Hello\"\ntitle: second\n  lang: indented\nLang: upper\n"
      "quote: \"\"double end\"\"\nopen: \"no closing\ninner: say \"hi\" now\n"
      "single: 'kept'\ncrlf: value\r\nspaces:   \u00a0 padded \u3000 \nempty:\ndate: 2024-01-05";
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  // Keys are matched whole, by case and at the start of a line, and need no space after the colon.
  // Double quotes are stripped from the ends however many there are, even without a partner, but
  // stay inside a value; single quotes stay everywhere. The no-break and ideographic spaces are
  // trimmed like ordinary ones. An empty value is "", a missing key is no value.
  const Case cases[] = {
      {"title", "Hello"},      {"lang", std::nullopt}, {"Lang", "upper"},
      {"quote", "double end"}, {"open", "no closing"}, {"inner", "say \"hi\" now"},
      {"single", "'kept'"},    {"crlf", "value"},      {"spaces", "padded"},
      {"empty", ""},           {"date", "2024-01-05"}, {"missing", std::nullopt},
      {"titl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(front_matter_field(fm, c.key), c.value) << c.key;
}

// A new value is written in double quotes. A key that exists is replaced where it stands, and a
// new one goes after the last entry. A single entry that already reads as the value leaves the
// text as it is, down to its spacing: "k:   v \r" is not rewritten.
TEST(WithFrontMatterField, ChangesTheFrontMatterOnlyAndNothingWhenTheFieldHoldsTheValue) {
  struct Case {
    const char* what;
    std::string text;
    // Without a closed front matter a new one is put before the whole text, so an unclosed
    // "---\nk: x" ends up below it, as body.
    std::string expected;
  };
  const Case cases[] = {
      {"added at the end", "---\ntitle: \"A\"\n---\n\nBody",
       "---\ntitle: \"A\"\nk: \"v\"\n---\n\nBody"},
      {"the body keeps a field line and a fence line",
       "---\ntitle: A\n---\nk: other\n---\nk: \"w\"\n",
       "---\ntitle: A\nk: \"v\"\n---\nk: other\n---\nk: \"w\"\n"},
      {"the first line of the key replaced, the others removed",
       "---\nk: old\nk: older\nz: 1\n---\nB", "---\nk: \"v\"\nz: 1\n---\nB"},
      {"an empty value replaced", "---\nk:\n---\nB", "---\nk: \"v\"\n---\nB"},
      {"a longer key is another key", "---\nkey: x\n---\nB", "---\nkey: x\nk: \"v\"\n---\nB"},
      {"already held, quoted", "---\nk: \"v\"\n---\nB", "---\nk: \"v\"\n---\nB"},
      {"already held, as the reader reads it", "---\nk:   v \r\n---\nB", "---\nk:   v \r\n---\nB"},
      {"line endings kept", "---\r\ntitle: A\r\n---\r\nBody\r\n",
       "---\r\ntitle: A\r\nk: \"v\"\r\n---\r\nBody\r\n"},
      {"replaced before a carriage return", "---\r\nk: old\r\n---\r\nB",
       "---\r\nk: \"v\"\r\n---\r\nB"},
      {"an empty front matter", "---\n---\nB", "---\nk: \"v\"\n---\nB"},
      {"no front matter", "# Title\n---\nk: x", "---\nk: \"v\"\n---\n# Title\n---\nk: x"},
      {"an unclosed fence is body", "---\nk: x", "---\nk: \"v\"\n---\n---\nk: x"},
      {"empty text", "", "---\nk: \"v\"\n---\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string changed = with_front_matter_field(c.text, "k", "v");
    EXPECT_EQ(changed, c.expected);
    // The search is limited to the front matter, since a body can hold a line such as "k: other"
    // that would otherwise be found or changed.
    EXPECT_EQ(front_matter_field(split_front_matter(changed).first, "k"), "v");
    // The body reads as it did.
    EXPECT_EQ(split_front_matter(changed).second, split_front_matter(c.text).second);
  }
  // TOML front matter takes the field in its own syntax.
  EXPECT_EQ(with_front_matter_field("+++\ntitle = \"A\"\n+++\nB", "k", "v"),
            "+++\ntitle = \"A\"\nk = \"v\"\n+++\nB");
  // The key kk starts with k but must be left alone.
  EXPECT_EQ(with_front_matter_field("+++\nk = \"old\"\nkk = 1\n+++\nB", "k", "v"),
            "+++\nk = \"v\"\nkk = 1\n+++\nB");
}

TEST(FrontMatter, GivesTheFencesAndTheFileLineEnding) {
  using enum FrontMatterFormat;
  const struct {
    std::string text;
    FrontMatterFormat format;
    // Byte offsets of the two fences. In the second case the mark takes 3 bytes and the CRLF 2, so
    // the opening fence is at 5; its own line takes 5 and "a: 1" with its CRLF 6, so the closing
    // one is at 16. For JSON they are the offsets of the two braces. Both are 0 when there is no
    // front matter, so check the format before using them.
    size_t opening;
    size_t closing;
    // The ending an edit has to write. One CRLF is enough to decide, even after a bare line feed,
    // as in the JSON case; a text without line breaks gets "\n".
    std::string_view line_ending;
  } cases[] = {
      {"---\na: 1\n---\nBody", Yaml, 0, 9, "\n"},
      {"\xEF\xBB\xBF\r\n---\r\na: 1\r\n---more\r\n", Yaml, 5, 16, "\r\n"},
      {"+++\na = 1\n+++\n", Toml, 0, 10, "\n"},
      {"\n{\"a\": 1}\r\n", Json, 1, 8, "\r\n"},
      {"Body\r\nmore\n", None, 0, 0, "\r\n"},
      {"Body", None, 0, 0, "\n"},
  };
  for (const auto& c : cases) {
    const FrontMatter parsed = FrontMatter::parse(c.text);
    EXPECT_EQ(parsed.format(), c.format) << c.text;
    EXPECT_EQ(parsed.opening(), c.opening) << c.text;
    EXPECT_EQ(parsed.closing(), c.closing) << c.text;
    EXPECT_EQ(parsed.line_ending(), c.line_ending) << c.text;
    EXPECT_EQ(parsed.front_matter(), find_front_matter(c.text).front_matter) << c.text;
    EXPECT_EQ(parsed.body(), find_front_matter(c.text).body) << c.text;
  }
}

// Each top-level entry as the key it sets and the value an edit replaces.
TEST(FrontMatter, ReadsTheTopLevelEntriesOfEachFormat) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const auto entries_of = [](std::string_view text) {
    Entries found;
    for (const FrontMatterEntry& entry : FrontMatter::parse(text).entries())
      found.emplace_back(entry.key, entry.written);
    return found;
  };
  // Keys come without their quote marks, values with them. A "#" starts a comment after a space,
  // but not inside quotes or in "x#top". A list belongs to its key even when its dashes are not
  // indented, and its value then begins with the line feed after the colon. Blank lines inside a
  // block stay, those after it do not. Indented lines and list items that follow a comment line
  // belong to no entry.
  EXPECT_EQ(entries_of("---\n"
                       "title: \"A # not a comment\"\n"
                       "\"quoted\": 'single' # comment\n"
                       "'single' : plain value  \n"
                       "spaced :   x\n"
                       "empty:\n"
                       "list:\n  - a\n- b\n"
                       "block: |\n  one\n\n  two\n\n"
                       "# comment: no\n"
                       "  nested: no\n"
                       "- item: no\n"
                       "url: http://x#top\r\n"
                       "---\n"),
            (Entries{{"title", "\"A # not a comment\""},
                     {"quoted", "'single'"},
                     {"single", "plain value"},
                     {"spaced", "x"},
                     {"empty", ""},
                     {"list", "\n  - a\n- b"},
                     {"block", "|\n  one\n\n  two"},
                     {"url", "http://x#top"}}));
  // Entries end at the first table header, so draft under [params] is missing. Values over several
  // lines are kept whole, and "not = a key" inside the long string is not taken for an entry.
  EXPECT_EQ(entries_of("+++\n"
                       "title = \"x\"\n"
                       "\"quoted\" = 'y' # c\n"
                       "  indented=1\n"
                       "tags = [\n  \"a\", # c\n  \"b\",\n]\n"
                       "text = \"\"\"\nnot = a key\n\"\"\"\n"
                       "[params]\n"
                       "draft = true\n"
                       "+++\n"),
            (Entries{{"title", "\"x\""},
                     {"quoted", "'y'"},
                     {"indented", "1"},
                     {"tags", "[\n  \"a\", # c\n  \"b\",\n]"},
                     {"text", "\"\"\"\nnot = a key\n\"\"\""}}));
  // Commas inside strings and lists do not end a value, and the draft inside "nested" is not
  // confused with the one at the top level.
  EXPECT_EQ(entries_of("{\n  \"title\": \"x, y\",\n  \"tags\": [\"a\", \"b\"],\n"
                       "  \"nested\": {\"draft\": true},\n  \"draft\":false\n}\n"),
            (Entries{{"title", "\"x, y\""},
                     {"tags", "[\"a\", \"b\"]"},
                     {"nested", "{\"draft\": true}"},
                     {"draft", "false"}}));
  EXPECT_EQ(entries_of("No front matter\ntitle: x\n"), Entries{});
}

// A key written twice is left once, wherever the second stands and whatever it holds.
TEST(WithFrontMatterField, LeavesOneEntryOfAKeyThatAppearsTwice) {
  // The whole second entry goes, list items and further lines included, since what remained of it
  // would attach to the entry before. In JSON a comma goes with it: {"k": 1, "z": 2, "k": 3}
  // becomes {"k": "v", "z": 2}. A repeated key also means the first entry is rewritten when it
  // already holds the value, so "k: v" turns into "k: \"v\"".
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"YAML, the second with a list", "---\nk: a\nz: 1\nk:\n  - b\n  - c\ny: 2\n---\nB",
       "---\nk: \"v\"\nz: 1\ny: 2\n---\nB"},
      {"YAML, the second last", "---\nk: a\nk: b\n---\nB", "---\nk: \"v\"\n---\nB"},
      {"YAML, the first already holding the value", "---\nk: v\nk: w\n---\nB",
       "---\nk: \"v\"\n---\nB"},
      {"YAML, keys spelled otherwise", "---\n\"k\": a\nk : b\n'k': c\n---\nB",
       "---\n\"k\": \"v\"\n---\nB"},
      {"CRLF", "---\r\nk: a\r\nz: 1\r\nk: b\r\n---\r\nB", "---\r\nk: \"v\"\r\nz: 1\r\n---\r\nB"},
      {"TOML, keys spelled otherwise", "+++\n\"k\" = 1\n'k' = 2\n  k = 3\nz = 4\n+++\nB",
       "+++\n\"k\" = \"v\"\nz = 4\n+++\nB"},
      {"TOML, the second over several lines", "+++\nk = 1\nz = 2\nk = [\n  3,\n]\n+++\nB",
       "+++\nk = \"v\"\nz = 2\n+++\nB"},
      {"JSON, the second inside", "{\n  \"k\": 1,\n  \"z\": 2,\n  \"k\": 3,\n  \"y\": 4\n}\nB",
       "{\n  \"k\": \"v\",\n  \"z\": 2,\n  \"y\": 4\n}\nB"},
      {"JSON, the second last", "{\"k\": 1, \"z\": 2, \"k\": 3}\nB", "{\"k\": \"v\", \"z\": 2}\nB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string changed = with_front_matter_field(c.text, "k", "v");
    EXPECT_EQ(changed, c.expected);
    const FrontMatter parsed = FrontMatter::parse(changed);
    // Counts parsed keys, not their spelling, so a leftover 'k' or "k" would count as well.
    EXPECT_EQ(std::ranges::count(parsed.entries(), std::string_view("k"), &FrontMatterEntry::key),
              1);
    EXPECT_EQ(
        front_matter_values(find_front_matter(changed), std::array<std::string_view, 1>{"k"})[0],
        "v");
    EXPECT_EQ(parsed.body(), find_front_matter(c.text).body);
  }
}

TEST(WithFrontMatterField, WritesEachFormatInItsOwnSyntax) {
  // In TOML a new key must stand before the first table, because after [params] it would belong to
  // that table; the k already there is another key and stays. In JSON the member before gets a
  // comma, and the new one copies its layout: the tab of a separate line, or the same line.
  const struct {
    const char* what;
    std::string text;
    const char* value;
    std::string expected;
  } cases[] = {
      {"YAML keeps the key, its spacing and the comment", "---\n'k' :  old # note\n---\nB", "v",
       "---\n'k' :  \"v\" # note\n---\nB"},
      {"TOML, before the first table", "+++\ntitle = \"A\"\n[params]\nk = 1\n+++\nB", "v",
       "+++\ntitle = \"A\"\nk = \"v\"\n[params]\nk = 1\n+++\nB"},
      {"JSON, after the last member on a line of its own", "{\n\t\"title\": \"A\"\n}\nB",
       "say \"hi\"", "{\n\t\"title\": \"A\",\n\t\"k\": \"say \\\"hi\\\"\"\n}\nB"},
      {"JSON on one line", "{\"title\": \"A\"}\nB", "v", "{\"title\": \"A\", \"k\": \"v\"}\nB"},
      {"JSON without members", "{}\nB", "v", "{\n  \"k\": \"v\"\n}\nB"},
      {"JSON, replaced", "{\"k\":1}\nB", "v", "{\"k\":\"v\"}\nB"},
      {"CRLF without front matter", "Body\r\n", "v", "---\r\nk: \"v\"\r\n---\r\nBody\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string changed = with_front_matter_field(c.text, "k", c.value);
    EXPECT_EQ(changed, c.expected);
    // Reading back undoes the escaping: say "hi" is written with backslashes in JSON and must
    // return without them.
    EXPECT_EQ(
        front_matter_values(find_front_matter(changed), std::array<std::string_view, 1>{"k"})[0],
        c.value);
  }
}

}  // namespace
}  // namespace quillmoor::test
