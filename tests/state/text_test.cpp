/*
 * Tables of input and expected output fix how the text helpers treat UTF-8 checking and repair,
 * trimming, control characters, log escaping, case, word counts, HTML entities and search folding.
 * The free functions are called afresh for each row. The fold caches instead carry state: records
 * go through contains in list order, end_pass closes the pass, and later expectations build on the
 * passes before.
 */
#include "state/text/text.h"
#include "state/text/text_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor::test {
namespace {

TEST(Utf8, ValidationFollowsTheStandard) {
  struct Case {
    // The NUL row needs a string with an explicit length: a plain C string would end after three
    // bytes and test 3 of the 10.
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
  // The literal is split because a hex escape takes in every hex digit after it, so the b would
  // become part of the escape.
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

// Both modes leave well-formed text alone. Latin1 turns each bad byte into the code point of the
// same value, E9 into U+00E9. Replacement goes by sequence: E2 82 is the valid start of a
// character and gives one mark, while ED cannot be followed by A0, so ED A0 80 gives three.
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
    // The NUL row is 4 bytes long, to include its final zero. The lone 85 byte in the last row is
    // no control, because U+0085 is written C2 85 in UTF-8.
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

TEST(LogText, EscapesWhatCouldBreakOrDisguiseALogLine) {
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"content/fr/queue/été — 2024.md", "content/fr/queue/été — 2024.md"},
      {"", ""},
      {"two\nlines\r\n", R"(two\nlines\r\n)"},
      {"tab\there", R"(tab\there)"},
      {"\x1b[2Jcleared", R"(\x1b[2Jcleared)"},
      {std::string("nul\0end", 7), R"(nul\x00end)"},
      {"delete\x7f", R"(delete\x7f)"},
      {"next line \u0085", R"(next line \u{0085})"},
      {"line \u2028 separator", R"(line \u{2028} separator)"},
      {"right-to-left \u202eoverride", R"(right-to-left \u{202e}override)"},
      {"ill-formed \xff\xfe bytes", R"(ill-formed \xff\xfe bytes)"},
      {R"(a\nb is not a line feed)", R"(a\\nb is not a line feed)"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_text(c.text), c.logged) << c.text;
}

TEST(ToUpper, UsesFullUnicodeCaseMapping) {
  EXPECT_EQ(to_upper("fr"), "FR");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("élan"), "ÉLAN");
  EXPECT_EQ(to_upper(""), "");
}

}  // namespace
}  // namespace quillmoor::test

namespace quillmoor::test {
namespace {

// Apostrophes and combining accents stay inside a word, while Markdown signs and lone punctuation
// count for nothing. The sentence with the dash gives l'article, d'aujourd'hui, 2026 and déjà,
// hence 4.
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
  // Decoding is a single pass, so &amp;amp; stops at &amp;. Whatever is not a complete, known
  // reference to a valid character stays as typed: a missing semicolon, zero, a surrogate or a
  // number past 10FFFF.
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
}  // namespace quillmoor::test

namespace quillmoor::test {
namespace {

TEST(FoldForSearch, IgnoresCaseAccentsAndCompatibilityForms) {
  // Folding can change the length: ß gives two letters, and so does the ligature in the seventh
  // row. Composed and already decomposed accents must end up as the same text.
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

TEST(FoldedList, FindsTheQueryInAnyFieldButNotAcrossTwo) {
  FoldedList list;
  for (std::string_view query : {std::string_view("eleve"), std::string_view("a.md"), std::string_view("")}) {
    EXPECT_TRUE(list.contains({"Élève modèle", "a.md"}, query)) << query;
    list.end_pass();
  }
  // Joined end to end, the folded fields would read "eleve modelea.md" and contain this query, so
  // a match must respect the border between fields.
  EXPECT_FALSE(list.contains({"Élève modèle", "a.md"}, "modelea"));
  EXPECT_FALSE(list.contains({"Élève", "modèle"}, "evemod"));
}

// Each pass gives the records of a list in order; `folds` is how many the pass folds.
TEST(FoldedList, FoldsOnlyTheRecordsThatChangedOrCame) {
  using Records = std::vector<std::vector<std::string_view>>;
  struct Pass {
    const char* what;
    Records records;
    std::string_view query;
    std::vector<bool> found;
    std::size_t folds;
  };
  // The rows form a sequence, since the list keeps its folds from one pass to the next. Adding
  // Aleph shifts two records by a place yet costs one fold, so a fold is reused even when its
  // record moves. "Alph" with "aa" joins to the same letters as "Alpha" with "a", but the border
  // moved, so it is folded again.
  const std::vector<Pass> passes{
      {"first", {{"Alpha", "a"}, {"Beta", "b"}, {"Gamma", "c"}}, "a", {true, true, true}, 3},
      {"the same", {{"Alpha", "a"}, {"Beta", "b"}, {"Gamma", "c"}}, "amm", {false, false, true}, 0},
      {"one changed", {{"Alpha", "a"}, {"Bêta", "b"}, {"Gamma", "c"}}, "beta", {false, true, false}, 1},
      {"one added", {{"Alpha", "a"}, {"Aleph", "x"}, {"Bêta", "b"}, {"Gamma", "c"}}, "al",
       {true, true, false, false}, 1},
      {"one removed", {{"Alpha", "a"}, {"Bêta", "b"}, {"Gamma", "c"}}, "g", {false, false, true}, 0},
      {"the same text in other fields", {{"Alph", "aa"}, {"Bêta", "b"}, {"Gamma", "c"}}, "alpha",
       {false, false, false}, 1},
      {"fewer", {{"Alph", "aa"}}, "alph", {true}, 0},
      {"more again", {{"Alph", "aa"}, {"Delta", "d"}}, "delta", {false, true}, 1},
  };
  FoldedList list;
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.what);
    std::vector<bool> found;
    for (const auto& fields : pass.records)
      found.push_back(list.contains(std::span(fields.data(), fields.size()), pass.query));
    // The counts below describe a finished pass, so it is closed first. Records that did not come
    // are gone by then: after "fewer" the size is 1, down from 3.
    list.end_pass();
    EXPECT_EQ(found, pass.found);
    EXPECT_EQ(list.folded_last_pass(), pass.folds);
    EXPECT_EQ(list.size(), pass.records.size());
  }
}

TEST(FoldedLists, KeepTheListsOfTheLastPassOnly) {
  FoldedLists lists;
  // The lists are told apart by address: fr and en hold the same value but are separate objects,
  // so each has its own list.
  const int fr = 0;
  const int en = 0;
  EXPECT_TRUE(lists.of(&fr).contains({"Un"}, "un"));
  EXPECT_TRUE(lists.of(&en).contains({"One"}, "one"));
  lists.end_pass();
  // No other list is used in this second pass, so the end_pass that follows forgets the one of en.
  EXPECT_EQ(lists.of(&fr).size(), 1u);
  lists.end_pass();
  EXPECT_EQ(lists.of(&en).size(), 0u) << "not used by the last pass, so forgotten";
}

}  // namespace
}  // namespace quillmoor::test
