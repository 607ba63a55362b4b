#include "state/text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quillmoor {

namespace {

// Every post and sidecar is validated when it is read, and nearly all of their bytes are
// ASCII: skipping those eight at a time keeps loading a large project fast.
size_t ascii_prefix(std::string_view text, size_t from) {
  const char* p = text.data();
  size_t i = from;
  while (text.size() - i >= 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    const uint64_t high = word & 0x8080808080808080ULL;
    if (high != 0) return i + static_cast<size_t>(__builtin_ctzll(high) >> 3);
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

void append_code_point(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<size_t>(length));
}

// The character that starts at `at`: its code point, or a negative value for the maximal
// ill-formed subsequence found there, and its length in bytes. ICU indexes with 32-bit
// integers, so each character is decoded from its own start and a text of any length can
// be walked.
struct Character {
  UChar32 code_point;
  size_t length;
};

Character character_at(std::string_view text, size_t at) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + at);
  const auto length = static_cast<int32_t>(std::min(text.size() - at, size_t{U8_MAX_LENGTH}));
  int32_t next = 0;
  UChar32 c;
  U8_NEXT(s, next, length, c);
  return {c, static_cast<size_t>(next)};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0;;) {
    i = ascii_prefix(text, i);
    if (i == text.size()) return true;
    const Character character = character_at(text, i);
    if (character.code_point < 0) return false;
    i += character.length;
  }
}

std::string to_valid_utf8(std::string_view text, IllFormedBytes repair) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const Character character = character_at(text, i);
    if (character.code_point >= 0) {
      out.append(text.substr(i, character.length));
      i += character.length;
    } else if (repair == IllFormedBytes::Replace) {
      out += "\xEF\xBF\xBD";
      i += character.length;
    } else {
      append_code_point(out, static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

bool has_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Character character = character_at(text, i);
    if (character.code_point >= 0) {
      const int8_t category = u_charType(character.code_point);
      if (category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR ||
          category == U_PARAGRAPH_SEPARATOR)
        return true;
    }
    i += character.length;
  }
  return false;
}

std::string_view trim_unicode_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min(text.size(), size_t{INT32_MAX}));

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::string to_upper(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string fold_for_search(std::string_view text) {
  // Most titles and file names are ASCII, where folding is lower-casing.
  if (ascii_prefix(text, 0) == text.size()) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::string valid = to_valid_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) return valid;
  // Folding may produce characters that decompose further ("İ" gives "i" and a dot above),
  // so the text is decomposed on both sides of it.
  icu::UnicodeString s = nfkd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                             valid.data(), static_cast<int32_t>(valid.size()))),
                                         status);
  s = nfkd->normalize(s.foldCase(), status);
  if (U_FAILURE(status)) return valid;
  icu::UnicodeString bare;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  std::string out;
  bare.toUTF8String(out);
  return out;
}

int count_words(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return 0;
  words->setText(s);
  int count = 0;
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next())
    if (words->getRuleStatus() >= UBRK_WORD_NUMBER) ++count;
  return count;
}

}  // namespace quillmoor
