#include "screens/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor {
namespace {

struct TextCase {
  std::string_view in;
  std::string_view out;
};

TEST(TrimUnicodeSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const TextCase cases[] = {
      {"  sk-123  ", "sk-123"},
      {"\t\n sk-123\r\n", "sk-123"},
      {"\u00A0sk-123\u3000", "sk-123"},              // no-break space, ideographic space
      {"\u2003\u2028sk 1 2\u2029\u0085", "sk 1 2"},  // em space, separators, next line
      {"sk\u00A0inner", "sk\u00A0inner"},
      {"   ", ""},
      {"\u00A0\u3000", ""},
      {"", ""},
      {"\u200Bkey", "\u200Bkey"},  // a zero-width space is not white space
      {" \xFF key ", "\xFF key"},  // an ill-formed byte stops the trim
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(trim_unicode_space(c.in), c.out);
  }
}

TEST(ToValidUtf8, ReplacesIllFormedSequences) {
  const TextCase cases[] = {
      {"/home/zoé/blog", "/home/zoé/blog"},
      {"/home/zo\xE9/blog", "/home/zo\uFFFD/blog"},
      {"\xC3", "\uFFFD"},
      {"a\xED\xA0\x80z", "a\uFFFD\uFFFD\uFFFDz"},  // an encoded surrogate is not UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
  }
}

TEST(ToUpper, UsesFullUnicodeCaseMapping) {
  EXPECT_EQ(to_upper("fr"), "FR");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("élan"), "ÉLAN");
  EXPECT_EQ(to_upper(""), "");
}

}  // namespace
}  // namespace quillmoor
