/*
 * Measures posts by walking their grapheme clusters. Each public function turns the UTF-8 into
 * UTF-16 through from_utf8, then passes for_each_grapheme a callback that adds weights, counts
 * clusters or looks for the fold. Offsets inside the callbacks are UTF-16 units, so linkedin_fold
 * converts its result back to bytes at the end.
 */
#include "state/text/social_length.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "state/text/text.h"

namespace quillmoor {
namespace {

constexpr int kUrlLength = 23;

bool light_code_point(UChar32 c) {
  return (c >= 0 && c <= 0x10FF) || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
         (c >= 0x2032 && c <= 0x2037);
}

bool starts_emoji(UChar32 c) {
  // Digits and '#' have the Emoji property but are text unless a keycap sequence follows;
  // they are light code points either way.
  if (c < 0x80) return false;
  return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
         u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) ||
         u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

bool starts_url(const icu::UnicodeString& s, int32_t at) {
  auto has = [&](const char16_t* prefix, int32_t length) {
    return s.length() - at > length && s.caseCompare(at, length, prefix, 0, length, 0) == 0;
  };
  // A URL may begin only at the start of the text or after white space or punctuation: one in
  // parentheses counts, one glued to a preceding letter does not.
  if (at > 0 && !u_isWhitespace(s.char32At(at - 1)) && !u_ispunct(s.char32At(at - 1))) return false;
  return has(u"https://", 8) || has(u"http://", 7) || has(u"www.", 4);
}

// Hands each grapheme cluster of `s` to `each(begin, end)` until it returns false.
template <class Each>
void for_each_grapheme(const icu::UnicodeString& s, Each each) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    // Without break data, code points stand in for characters.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (!each(i, s.moveIndex32(i, 1))) return;
    return;
  }
  // The iterator works on s itself, so s has to outlive the walk and callbacks must not change it.
  // An empty text produces no call at all.
  it->setText(s);
  for (int32_t begin = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
       begin = end, end = it->next())
    if (!each(begin, end)) return;
}

icu::UnicodeString from_utf8(std::string_view text) {
  // Repairing first turns each ill-formed sequence into one U+FFFD, which is then counted like any
  // other character.
  const std::string valid = to_valid_utf8(text);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
}

}  // namespace

int x_weighted_length(std::string_view text) {
  icu::UnicodeString s = from_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
    // Composing makes "e" plus a combining acute a single code point of weight 1, where the two
    // apart would weigh 2. If normalisation fails, the text is counted as it came.
    icu::UnicodeString normal = nfc->normalize(s, status);
    if (U_SUCCESS(status)) s = std::move(normal);
  }

  int length = 0;
  int32_t url_end = 0;
  for_each_grapheme(s, [&](int32_t begin, int32_t end) {
    // The clusters of a URL already charged as a whole add nothing more.
    if (begin < url_end) return true;
    if (starts_url(s, begin)) {
      url_end = begin;
      // The URL runs to the next white space or the end. Four characters, a URL of any length and
      // four more characters give 4 + 23 + 4 = 31.
      while (url_end < s.length() && !u_isWhitespace(s.char32At(url_end)))
        url_end = s.moveIndex32(url_end, 1);
      length += kUrlLength;
      return true;
    }
    if (starts_emoji(s.char32At(begin))) {
      length += 2;
      return true;
    }
    // A cluster that is no emoji is charged for each of its code points, so a base letter with a
    // mark that has no composed form costs more than one.
    for (int32_t i = begin; i < end; i = s.moveIndex32(i, 1))
      length += light_code_point(s.char32At(i)) ? 1 : 2;
    return true;
  });
  return length;
}

int linkedin_length(std::string_view text) {
  int count = 0;
  // The temporary string lives until the end of this full expression, which covers the whole walk.
  for_each_grapheme(from_utf8(text), [&](int32_t, int32_t) {
    ++count;
    return true;
  });
  return count;
}

std::size_t linkedin_fold(std::string_view text) {
  // Not normalised, unlike in x_weighted_length: the prefix must encode back to the same bytes for
  // the offset to fit the caller's text.
  const icu::UnicodeString s = from_utf8(text);
  int characters = 0;
  int lines = 1;
  int32_t fold = s.length();
  for_each_grapheme(s, [&](int32_t begin, int32_t end) {
    // Tested before counting, so the fold falls in front of character 211. A text of exactly 210
    // characters never gets here and keeps the fold at its end.
    if (characters == kLinkedInFoldCharacters) {
      fold = begin;
      return false;
    }
    ++characters;
    // lines starts at 1, so the third line feed makes it 4 and folds just after that line feed.
    // "aa\nb\nc\nd" folds at byte 7, before the "d".
    if (s.charAt(begin) == u'\n' && ++lines > kLinkedInFoldLines) {
      fold = end;
      return false;
    }
    return true;
  });
  // Only white space after the fold: nothing is hidden.
  bool rest_blank = true;
  for (int32_t i = fold; i < s.length() && rest_blank; i = s.moveIndex32(i, 1))
    rest_blank = u_isUWhiteSpace(s.char32At(i));
  if (rest_blank) return text.size();
  std::string head;
  // The size of the prefix in UTF-8 is the byte offset: 211 times "é" folds after 210 characters,
  // at byte 420.
  s.tempSubString(0, fold).toUTF8String(head);
  return head.size();
}

}  // namespace quillmoor
