// The quick reader of simple YAML front matter against yaml-cpp: for every front matter,
// the values of the keys the lists read, and of every key the text holds, are those the
// reading through yaml-cpp gives, and a front matter the quick reader takes is one that
// reads.

#include "state/site/simple_yaml.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/site/front_matter.h"

namespace quillmoor::test {
namespace {

// The keys the lists read, and every key `front_matter` holds.
std::vector<std::string_view> keys_to_compare(std::string_view front_matter) {
  // The empty name is asked for as well, so the two readings must also agree on a key that
  // ordinary front matter does not hold. The result holds views, so the front matter must outlive
  // it.
  std::vector<std::string_view> keys{
      "title",   "description", "translationKey", "draft",    "tags",     "publishDate",
      "pubdate", "published",   "lastmod",        "modified", "headless", "date",
      "lang",    "status",      "topic",          "",
  };
  // A key is added once: "_key" is appended, while "title" is already in the list and is not
  // repeated.
  for (const FrontMatterEntry& entry : FrontMatterEntries(front_matter, FrontMatterFormat::Yaml))
    if (std::ranges::find(keys, entry.key) == keys.end()) keys.push_back(entry.key);
  return keys;
}

// Tells a missing value from an empty one in a failure message: the first prints (none), the
// second a pair of quotes.
std::string shown(const std::optional<std::string>& value) {
  return value ? fmt::format("\"{}\"", *value) : "(none)";
}

// Whether the quick reader takes `front_matter`, after checking that the values it gives are
// those yaml-cpp gives.
bool quick_and_full_agree(std::string_view front_matter) {
  // Built by hand and not through find_front_matter, so a case can pass malformed text without
  // fence lines. Most cases begin with the newline that follows the opening fence.
  const FrontMatterParts parts{.front_matter = front_matter, .format = FrontMatterFormat::Yaml};
  const std::vector<std::string_view> keys = keys_to_compare(front_matter);
  // Both results run parallel to the keys: slot i answers keys[i], which the loop below relies on.
  std::vector<std::optional<std::string>> quick(keys.size());
  std::vector<std::optional<std::string>> full(keys.size());
  // Both modes run for every text, including those the quick reader declines, because a caller
  // must get the same values whichever reader did the work.
  read_front_matter_values(parts, keys, quick, QuickYaml::Allowed);
  read_front_matter_values(parts, keys, full, QuickYaml::YamlCppOnly);
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(quick[i], full[i]) << "key \"" << keys[i] << "\": quick " << shown(quick[i])
                                 << ", yaml-cpp " << shown(full[i]) << " in:\n"
                                 << front_matter;
  std::vector<std::optional<std::string>> taken(keys.size());
  // Equal values do not show which reader gave them, so the quick reader is called directly to
  // learn whether it takes the text.
  const bool takes = read_simple_yaml_values(front_matter, keys, taken);
  if (takes) {
    // Taking a text also means calling it well formed, so there must be no problem to report for
    // it.
    EXPECT_EQ(front_matter_problem(parts), std::nullopt) << front_matter;
    std::vector<std::optional<std::string>> yaml(keys.size());
    // A text that read_yaml_values refuses still passes if has_only_plain_lines accepts it.
    EXPECT_TRUE(read_yaml_values(front_matter, keys, yaml) || has_only_plain_lines(front_matter))
        << "what the quick reader takes reads as YAML:\n"
        << front_matter;
  }
  return takes;
}

// The flag is an exact expectation: if the quick reader starts or stops taking a text, its case
// fails even though the values still agree.
struct Case {
  std::string front_matter;
  bool quick;  // whether the quick reader takes it
};

void check_cases(std::span<const Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(quick_and_full_agree(c.front_matter), c.quick) << c.front_matter;
}

TEST(SimpleYaml, ReadsPlainQuotedAndListValuesAsYamlCppDoes) {
  // A false flag does not mean bad YAML: "title: C#" and block lists are valid, and are merely
  // left to the full reader. Many cases are near neighbours. "10:30" is taken, but "x:" and "a: b"
  // are not, since a colon before a space or the line's end can start a mapping; inside a list
  // even "a:b" is declined. Doubled single quotes are taken, so 'It''s' reads as It's, while a
  // backslash in double quotes is declined. The words yes and off are taken as text, but ~, null
  // and NULL are not.
  const Case cases[] = {
      {"\ntitle: Hello world\ndate: 2024-03-05\nlang: en", true},
      {"\ntitle: \"Quoted, with: colon # and hash\"\ntags: [\"a\", 'b', c d]", true},
      {"\ntitle: 'It''s ''quoted'''\ndescription: 'say \"hi\"'", true},
      {"\ntitle: \"  spaced  \"  \ndescription: plain with trailing spaces   ", true},
      {"\ntitle: \"\"\ndescription: ''\ntags: []", true},
      {"\ntags: [ a ,b,  'c' ]\ntitle: [\"\", x, \"\"]", true},
      {"\ntitle: caf\u00e9 l'\u00e9quipe, \"quoted\" inside\\ and more", true},
      {"\ntitle: 10:30 at https://example.org/a?b=c&d=e", true},
      {"\ntitle: \U0001F642 a&b*c!d|e>f<g ~x %y @z `w`\ntags: [\U0001F642, \u00e9t\u00e9, x(y)]",
       true},
      {"\ntitle: a\uFFFFb\ntags: [1_000, 0b101, y, n]", true},
      {"\ntitle: yes\ndraft: true\nheadless: off\ndate: 2024-01-01T10:00:00Z\nn: 1.5e3", true},
      {"\ntitle: \u00a0x\u00a0\ndescription: \u3000wide\u3000", true},
      {"\r\ntitle: \"Quoted\"\r\nlang: \"en\"\r\n\r\ntags: [a, b]\r", true},
      {"\n\n   \ntitle: x\n  \n", true},
      {"title: on the fence line", true},
      {"\n_key: x\nkey-2: y\n9: nine", true},
      {"\ntitle: " + std::string(100'000, 'x'), true},
      {"\ntitle: \"" + std::string(5'000, 'y') + "\"\ntags: [" + std::string(3'000, 'z') + "]",
       true},
      // A character beyond ASCII at the very end, where the reader must not look past it.
      {"\ntitle: d\u00e9j\u00e0 vu\ndescription: \u059d", true},
      // Each of these is left to yaml-cpp.
      {"", false},
      {"\n\n", false},
      {"\n# comment\ntitle: x", false},
      {"\ntitle: x # comment", false},
      {"\ntitle: C#", false},
      {"\ntitle: x\ntitle: y", false},
      {"\ntitle: ~\n", false},
      {"\ntitle: null", false},
      {"\ntitle: NULL", false},
      {"\ntitle:", false},
      {"\ntitle:   ", false},
      {"\ntitle:x", false},
      {"\ntitle :x", false},
      {"\ntitle : x", false},
      {"\n\"title\": x", false},
      {"\n'title': x", false},
      {"\nnull: x\ntitle: y", false},
      {"\ntitle: \"esc\\\"aped\"", false},
      {"\ntitle: \"C:\\path\"", false},
      {"\ntitle: \"open", false},
      {"\ntitle: 'open", false},
      {"\ntitle: \"a\" b", false},
      {"\ntitle: 'a' b", false},
      {"\ntitle: &a x\ndate: *a", false},
      {"\ntitle: &a x", false},
      {"\ntitle: !!str 12", false},
      {"\ntitle: |\n  block", false},
      {"\ntitle: >-\n  folded", false},
      {"\ntitle: multi\n  line", false},
      {"\ntags:\n- a\n- b", false},
      {"\ntags:\n  - a", false},
      {"\n- a\n- b", false},
      {"\ntitle: - a", false},
      {"\ntitle: a: b", false},
      {"\ntitle: x:", false},
      {"\ntitle: {a: b}", false},
      {"\ntags: [a, [b]]", false},
      {"\ntags: [a, {b: c}]", false},
      {"\ntags: [a, ]", false},
      {"\ntags: [a,, b]", false},
      {"\ntags: [a", false},
      {"\ntags: [a] b", false},
      {"\ntags: [~, a]", false},
      {"\ntags: [a:b]", false},
      {"\ntags: [\"x\"y]", false},
      // yaml-cpp ends a plain item of a flow sequence at a question mark, and then fails.
      {"\ntitle: x\ntags: [t127?, t128]", false},
      {"\ntitle:\tx", false},
      {"\ntitle: a\tb", false},
      {"\n\t\ntitle: x", false},
      {"\ntitle: a\rb", false},
      {"\ntitle: x\r\r\n", false},
      {"\n  title: indented", false},
      {"\ntitle: x\n...\nmore: y", false},
      {"\n%YAML 1.2\ntitle: x", false},
      {"\n? title\n: x", false},
      {"\n<<: {a: b}", false},
      {"\ntitle: caf\xC3", false},
      {"\ntitle: \xFF", false},
      {"\ntitle: \x01", false},
      {"\ntitle: a\u0085b", false},
      {"\ntitle: a\u2028b", false},
      {"\ntitle: a\u2029b", false},
      {"\ntitle: \uFEFFx", false},
      {"\n\uFEFFtitle: x", false},
      {"\ntitle: [a]\n" + std::string(300, 'k') + ": long key", false},
      {"\ntitle: @x", false},
      {"\ntitle: `x`", false},
      {"\ntitle: %x", false},
      {"\ntitle: .5", false},
      {"\ntitle: -1", false},
      {"\ntitle: ?x", false},
      {"\ntitle: =x", false},
  };
  check_cases(cases);
}

TEST(SimpleYaml, TakesNoMoreEntriesThanItsBound) {
  std::string front_matter;
  // Writes k0 up to the last number below the bound. The keys must differ, because a repeated key
  // alone makes the quick reader decline.
  for (std::size_t i = 0; i < kMaxSimpleEntries; ++i)
    front_matter += fmt::format("\nk{}: [v{}]", i, i);
  // Exactly the bound is taken and one entry more is declined, so a limit shifted by one in either
  // direction fails.
  const Case cases[] = {{front_matter, true}, {front_matter + "\nlast: [x]", false}};
  check_cases(cases);
}

// Posts as bench/make_project.py makes them, and a typical post of a real site.
TEST(SimpleYaml, ReadsThePostsOfTheBenchProjectAndATypicalOne) {
  const char* const kWords[] = {"carrière", "équipe", "growth", "résumé", "burnout"};
  std::vector<Case> cases;
  // Over twenty rounds each of the five words meets each of the four pairs of language and status
  // once. For i = 13 the word is "résumé", the language "en", the status "draft" and the date
  // 2025-02-14. Taking the day modulo 28 keeps it valid in any month.
  for (int i = 0; i < 20; ++i) {
    const char* word = kWords[i % 5];
    const char* lang = i % 2 ? "en" : "fr";
    cases.push_back(
        {fmt::format("\ntitle: \"Post {} about {}\"\ndescription: \"{} leadership travail {}.\"\n"
                     "date: \"2025-{:02d}-{:02d}\"\nauthor: \"Plenvo Team\"\ntags: [\"{}\"]\n"
                     "lang: \"{}\"\nstatus: \"{}\"",
                     i, word, word, word, 1 + i % 12, 1 + i % 28, word, lang,
                     i % 4 < 2 ? "draft" : "published"),
         true});
    cases.push_back({fmt::format("\ntopic: \"Topic {}\"\ndate: \"2025-{:02d}-{:02d}\"\n"
                                 "lang: \"{}\"\nstatus: \"draft\"",
                                 i, 1 + i % 12, 1 + i % 28, lang),
                     true});
  }
  // The title holds a colon followed by a space, which only its quotes make acceptable; the same
  // text unquoted would be declined like "a: b". The date goes unquoted, since none of its colons
  // is followed by a space.
  cases.push_back(
      {"\ntitle: \"Réorienter sa carrière : le guide\"\ndescription: \"Un angle concret\"\n"
       "date: 2024-03-05T10:00:00+01:00\ntags: [\"carrière\", \"développement-professionnel\"]\n"
       "translationKey: \"reorienter-carriere\"\ndraft: false\nlang: \"fr\"\nstatus: \"draft\"\n",
       true});
  check_cases(cases);
}

// The program writes a value in YAML as plain text between double quotes, single-quoted
// when it holds a quote or a backslash, and with escapes when it holds a control character.
TEST(SimpleYaml, ReadsTheValuesTheProgramWritesAsYamlCppDoes) {
  // Several of these would change or vanish if written bare: the outer spaces would be trimmed, "#
  // not a comment" would be dropped as a comment, and "[not a list]" would become a list.
  const std::string values[] = {
      "Plain title", "say \"hi\"",   "back\\slash",          "it's", "  spaced  ",
      "tab\there",   "two\nlines",   "caf\u00e9 \U0001F642", "",     "# not a comment",
      "a: b",        "[not a list]",
  };
  for (const std::string& value : values) {
    const std::string text =
        with_front_matter_field("---\ntitle: x\ntags: [a]\n---\nBody\n", "title", value);
    const FrontMatterParts parts = find_front_matter(text);
    // The answer is ignored on purpose: whether the quick reader takes the text depends on the
    // quoting the value needed, and only the agreement matters here.
    quick_and_full_agree(parts.front_matter);
    // Completes the round trip: the value read back must equal the one handed to
    // with_front_matter_field, not merely be the same in both readers.
    const auto [title] = front_matter_values(parts, std::array<std::string_view, 1>{"title"});
    EXPECT_EQ(title, value) << text;
  }
}

}  // namespace
}  // namespace quillmoor::test
