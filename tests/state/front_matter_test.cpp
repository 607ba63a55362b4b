#include "state/front_matter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {
namespace {

TEST(SplitFrontMatter, FindsTheFencesByTheirCharactersAlone) {
  struct Case {
    std::string text;
    std::string front_matter;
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
    const auto [front_matter, body] = split_front_matter(c.text);
    EXPECT_EQ(front_matter, c.front_matter) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

TEST(FrontMatterField, ReadsTheFirstMatchingLineLeniently) {
  const std::string fm =
      "\ntitle:\"Hello\"\ntitle: second\n  lang: indented\nLang: upper\n"
      "quote: \"\"double end\"\"\nopen: \"no closing\ninner: say \"hi\" now\n"
      "single: 'kept'\ncrlf: value\r\nspaces:   \u00a0 padded \u3000 \nempty:\ndate: 2024-01-05";
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"title", "Hello"},      {"lang", std::nullopt}, {"Lang", "upper"},
      {"quote", "double end"}, {"open", "no closing"}, {"inner", "say \"hi\" now"},
      {"single", "'kept'"},    {"crlf", "value"},      {"spaces", "padded"},
      {"empty", ""},           {"date", "2024-01-05"}, {"missing", std::nullopt},
      {"titl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(front_matter_field(fm, c.key), c.value) << c.key;
}

TEST(WithFrontMatterField, ChangesTheFrontMatterOnlyAndNothingWhenTheFieldHoldsTheValue) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"added at the end", "---\ntitle: \"A\"\n---\n\nBody",
       "---\ntitle: \"A\"\nk: \"v\"\n---\n\nBody"},
      {"the body keeps a field line and a fence line",
       "---\ntitle: A\n---\nk: other\n---\nk: \"w\"\n",
       "---\ntitle: A\nk: \"v\"\n---\nk: other\n---\nk: \"w\"\n"},
      {"the first line of the key replaced", "---\nk: old\nk: older\nz: 1\n---\nB",
       "---\nk: \"v\"\nk: older\nz: 1\n---\nB"},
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
    EXPECT_EQ(front_matter_field(split_front_matter(changed).first, "k"), "v");
    // The body reads as it did.
    EXPECT_EQ(split_front_matter(changed).second, split_front_matter(c.text).second);
  }
}

}  // namespace
}  // namespace quillmoor
