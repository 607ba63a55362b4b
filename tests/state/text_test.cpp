#include "state/text.h"
#include "state/text_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor {
namespace {

TEST(Utf8, ValidationFollowsTheStandard) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII text that is longer than eight bytes", true},
      {"carri\xC3\xA8re \xE2\x80\x94 \xF0\x9F\x98\x80", true},
      {std::string("nul\0inside", 10), true},
      {"\xC3", false},              // truncated at the end
      {"abc\xC3(", false},          // bad continuation
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"01234567\x80", false},  // stray continuation after the fast path
      {"0123456789abcdef\xE2\x82", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, LossyConversionReplacesEachBadSequenceOnce) {
  EXPECT_EQ(to_valid_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence counts as one bad sequence.
  EXPECT_EQ(to_valid_utf8("a\xE2\x82"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_valid_utf8("\xC3\xC3"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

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

TEST(ToValidUtf8, ReplacesIllFormedSequencesOrReadsTheirBytesAsLatin1) {
  const struct {
    std::string_view in;
    std::string_view replaced;
    std::string_view latin1;
  } cases[] = {
      {"/home/zoé/blog", "/home/zoé/blog", "/home/zoé/blog"},
      {"/home/zo\xE9/blog", "/home/zo\uFFFD/blog", "/home/zoé/blog"},
      {"\xC3", "\uFFFD", "\u00C3"},
      // An encoded surrogate is not UTF-8.
      {"a\xED\xA0\x80z", "a\uFFFD\uFFFD\uFFFDz", "a\u00ED\u00A0\u0080z"},
      {"\x85next\xA0", "\uFFFDnext\uFFFD", "\u0085next\u00A0"},
      // A truncated sequence is one replacement, but each of its bytes is a Latin-1 letter.
      {"a\xE2\x82z", "a\uFFFDz", "a\u00E2\u0082z"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(to_valid_utf8(c.in), c.replaced);
    EXPECT_EQ(to_valid_utf8(c.in, IllFormedBytes::Latin1), c.latin1);
  }
}

TEST(HasControlCharacter, FindsEveryKindOfLineEndAndControl) {
  const struct {
    std::string text;
    bool has;
  } cases[] = {
      {"plain text, accents é and dashes —", false},
      {"", false},
      {"\u00A0no-break space and \u2003em space", false},
      {"\u200Bzero width is a format character", false},
      {"carriage\rreturn", true},
      {"line\nfeed", true},
      {"tab\t", true},
      {std::string("nul\0", 4), true},
      {"\x1B escape", true},
      {"delete\x7F", true},
      {"next line \u0085", true},
      {"\u0080 first C1", true},
      {"line \u2028 separator", true},
      {"paragraph \u2029 separator", true},
      {"ill-formed \x85 byte", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_control_character(c.text), c.has) << c.text;
}

TEST(ToUpper, UsesFullUnicodeCaseMapping) {
  EXPECT_EQ(to_upper("fr"), "FR");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("élan"), "ÉLAN");
  EXPECT_EQ(to_upper(""), "");
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

TEST(CountWords, CountsWordsNotMarks) {
  struct Case {
    const char* text;
    int words;
  } cases[] = {
      {"", 0},
      {"   \n\n", 0},
      {"Bonjour le monde", 3},
      {"## Un titre\n\n- *premier* point\n- `code`", 5},
      {"l'article d'aujourd'hui, 2026 — déjà !", 4},
      {"e\u0301te\u0301 été", 2},
      {"日本語", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

TEST(DecodeHtmlEntities, ShowsCommonAndNumericReferencesAsCharacters) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"Caf&eacute;&nbsp;&amp; th&#233;", "Caf\u00e9\u00a0& th\u00e9"},
      {"l&#39;&eacute;t&#xE9; &#X27;", "l'\u00e9t\u00e9 '"},
      {"&laquo;Oui&raquo; &hellip; &mdash; &OElig;uvre",
       "\u00abOui\u00bb \u2026 \u2014 \u0152uvre"},
      {"&lt;b&gt; &quot;q&quot; &#x1F600;", "<b> \"q\" \U0001F600"},
      {"&amp;amp;", "&amp;"},
      {"Tom & Jerry &unknown; &nbsp &#; &#x; &#0; &#xD800; &#x110000; &#12a;",
       "Tom & Jerry &unknown; &nbsp &#; &#x; &#0; &#xD800; &#x110000; &#12a;"},
      {"&&amp;", "&&"},
      {"end &", "end &"},
      {"&averyveryverylongname;", "&averyveryverylongname;"},
      {"no references", "no references"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_html_entities(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

TEST(FoldForSearch, IgnoresCaseAccentsAndCompatibilityForms) {
  const TextCase cases[] = {
      {"Hello World", "hello world"},
      {"Élève", "eleve"},
      {"ÉLÈVE", "eleve"},
      {"Ça coûte", "ca coute"},
      {"Straße", "strasse"},
      {"İstanbul", "istanbul"},
      {"ﬁn", "fin"},
      {"e\u0301le\u0300ve", "eleve"},  // already decomposed
      {"Ωμέγα", "ωμεγα"},
      {"a\xFF", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_for_search(c.in), c.out) << c.in;
}

TEST(FoldedTextCache, FindsTheQueryInAnyFieldButNotAcrossTwo) {
  FoldedTextCache cache;
  EXPECT_TRUE(cache.contains("a.md", {"Élève modèle", "a.md"}, fold_for_search("ELEVE")));
  EXPECT_TRUE(cache.contains("a.md", {"Élève modèle", "a.md"}, "a.md"));
  EXPECT_TRUE(cache.contains("a.md", {"Élève modèle", "a.md"}, ""));
  EXPECT_FALSE(cache.contains("a.md", {"Élève modèle", "a.md"}, "modelea"));
  EXPECT_FALSE(cache.contains("a.md", {"Élève", "modèle"}, "evemod"));
}

TEST(FoldedTextCache, FoldsARecordAgainWhenItsFieldsChange) {
  FoldedTextCache cache;
  EXPECT_TRUE(cache.contains("a.md", {"Old title", ""}, "old"));
  EXPECT_FALSE(cache.contains("a.md", {"New title", ""}, "old"));
  EXPECT_TRUE(cache.contains("a.md", {"New title", ""}, "new"));
  // The same text split into other fields is another record.
  EXPECT_TRUE(cache.contains("b.md", {"ab", "c"}, "ab"));
  EXPECT_FALSE(cache.contains("b.md", {"a", "bc"}, "ab"));
}

TEST(FoldedTextCache, ForgetsRecordsNoLongerAskedAboutOnceTheyAreMost) {
  FoldedTextCache cache;
  for (const char* key : {"a", "b", "c", "d"}) cache.contains(key, {key}, "x");
  cache.end_pass();
  EXPECT_EQ(cache.size(), 4u);
  cache.contains("a", {"a"}, "x");
  cache.contains("b", {"b"}, "x");
  cache.end_pass();
  EXPECT_EQ(cache.size(), 4u) << "half of them are still asked about";
  cache.contains("a", {"a"}, "x");
  cache.end_pass();
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace quillmoor
