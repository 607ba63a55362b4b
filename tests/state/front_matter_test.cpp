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

}  // namespace
}  // namespace quillmoor
