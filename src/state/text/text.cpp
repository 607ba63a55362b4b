/*
 * Validates, repairs, escapes, trims, decodes, folds and counts the words of UTF-8 text, with ICU
 * supplying character properties, normalisation and word boundaries. No state is kept between
 * calls. Validation, repair, the control-character test and log escaping all step through the
 * bytes with `character_at`, which reports an ill-formed sequence as a negative code point for the
 * caller to handle. Search folding and word counting repair their input before converting it to
 * UTF-16 for ICU; if ICU fails, they give the repaired text unfolded and zero.
 */
#include "state/text/text.h"

#include <fmt/format.h>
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
    // On a little-endian machine the lowest set bit belongs to the first non-ASCII byte in memory.
    // With 0xC3 as the third byte of the word, bit 23 is set and 23 >> 3 gives 2.
    if (high != 0) return i + static_cast<size_t>(__builtin_ctzll(high) >> 3);
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The append macro checks neither range nor room, so `c` must be a valid code point; the callers
// pass a single byte's value or a reference already checked by `entity_code_point`.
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
  // Four bytes hold any UTF-8 character, so the window passed to ICU stays tiny wherever `at`
  // lies. `at` must be below `text.size()`, since `U8_NEXT` reads a byte before it checks
  // anything.
  const auto length = static_cast<int32_t>(std::min(text.size() - at, size_t{U8_MAX_LENGTH}));
  int32_t next = 0;
  UChar32 c;
  U8_NEXT(s, next, length, c);
  return {c, static_cast<size_t>(next)};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0;;) {
    // Only the non-ASCII characters go through the slower decoder; after each one the fast skip
    // resumes.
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
      // The whole ill-formed sequence is skipped at once, so a character cut after two of its
      // three bytes leaves one U+FFFD, not two.
      i += character.length;
    } else {
      // Only one byte is consumed here, and decoding starts afresh at the next. A lone 0xE9
      // becomes U+00E9, written as the two bytes C3 A9.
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

std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Character character = character_at(text, i);
    const UChar32 c = character.code_point;
    if (c < 0) {
      // At least one byte is consumed, so the loop moves forward on every pass.
      const size_t length = std::max(character.length, size_t{1});
      for (size_t k = i; k < i + length; ++k)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[k]));
      i += length;
      continue;
    }
    const int8_t category = u_charType(c);
    // Doubling the backslash keeps escapes unambiguous: a backslash followed by "n" in the text
    // comes out as "\\n", a real line feed as "\n".
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80 && category == U_CONTROL_CHAR) {
      out += fmt::format("\\x{:02x}", c);
    } else if (category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR ||
               category == U_PARAGRAPH_SEPARATOR || category == U_FORMAT_CHAR) {
      out += fmt::format("\\u{{{:04x}}}", c);
    } else {
      out.append(text.substr(i, character.length));
    }
    i += character.length;
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min(text.size(), size_t{INT32_MAX}));

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    // `begin` moves only after a character has proved to be white space, so it stays on the first
    // one to keep.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // `begin` is the lower bound, so the backward step cannot enter what was already trimmed. For
    // text that is all white space the loop does not run and the result is empty.
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

namespace {

// One row of the table below; names are stored without "&" and ";" and compared with case, so
// "eacute" and "Eacute" differ.
struct NamedEntity {
  std::string_view name;
  UChar32 code_point;
};

// The references titles and descriptions commonly hold: markup, spaces and punctuation,
// and the accented letters of French.
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},     {"shy", 0xAD},     {"laquo", 0xAB},   {"raquo", 0xBB},    {"copy", 0xA9},
    {"reg", 0xAE},      {"deg", 0xB0},     {"middot", 0xB7},  {"hellip", 0x2026}, {"ndash", 0x2013},
    {"mdash", 0x2014},  {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E}, {"bull", 0x2022},  {"euro", 0x20AC},   {"trade", 0x2122},
    {"thinsp", 0x2009}, {"ensp", 0x2002},  {"emsp", 0x2003},  {"agrave", 0xE0},   {"aacute", 0xE1},
    {"acirc", 0xE2},    {"auml", 0xE4},    {"ccedil", 0xE7},  {"egrave", 0xE8},   {"eacute", 0xE9},
    {"ecirc", 0xEA},    {"euml", 0xEB},    {"igrave", 0xEC},  {"iacute", 0xED},   {"icirc", 0xEE},
    {"iuml", 0xEF},     {"ntilde", 0xF1},  {"ograve", 0xF2},  {"oacute", 0xF3},   {"ocirc", 0xF4},
    {"ouml", 0xF6},     {"ugrave", 0xF9},  {"uacute", 0xFA},  {"ucirc", 0xFB},    {"uuml", 0xFC},
    {"yuml", 0xFF},     {"oelig", 0x153},  {"aelig", 0xE6},   {"szlig", 0xDF},    {"Agrave", 0xC0},
    {"Aacute", 0xC1},   {"Acirc", 0xC2},   {"Auml", 0xC4},    {"Ccedil", 0xC7},   {"Egrave", 0xC8},
    {"Eacute", 0xC9},   {"Ecirc", 0xCA},   {"Euml", 0xCB},    {"Icirc", 0xCE},    {"Iuml", 0xCF},
    {"Ocirc", 0xD4},    {"Ouml", 0xD6},    {"Ugrave", 0xD9},  {"Ucirc", 0xDB},    {"Uuml", 0xDC},
    {"OElig", 0x152},   {"AElig", 0xC6},
};

// The character `reference` (what lies between "&" and ";") names, or -1.
UChar32 entity_code_point(std::string_view reference) {
  if (reference.starts_with('#')) {
    reference.remove_prefix(1);
    int base = 10;
    if (reference.starts_with('x') || reference.starts_with('X')) {
      reference.remove_prefix(1);
      base = 16;
    }
    // Rejects "&#;" and "&#x;", which have no digits. Leading zeros count towards the limit of
    // eight.
    if (reference.empty() || reference.size() > 8) return -1;
    UChar32 value = 0;
    for (const char c : reference) {
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0) return -1;
      value = value * base + digit;
      // Checking after each digit keeps the next multiplication within 32 bits: the value is at
      // most 0x10FFFF before it is multiplied by 16.
      if (value > 0x10FFFF) return -1;
    }
    // Zero and surrogates name no character that may be written as UTF-8 text, so such references
    // stay as typed.
    return value == 0 || U_IS_SURROGATE(value) ? -1 : value;
  }
  for (const NamedEntity& entity : kNamedEntities)
    if (entity.name == reference) return entity.code_point;
  return -1;
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  // The longest reference known, "&#x10FFFF;" and the named ones, fits in ten characters.
  constexpr size_t kLongestReference = 10;
  std::string out(text.substr(0, amp));
  while (amp != std::string_view::npos) {
    // The offset is relative to `amp`, and the short window stops a stray "&" from searching the
    // rest of the text. For "&amp;" it is 4, so the name is the three characters after "&".
    const size_t semicolon = text.substr(amp, kLongestReference + 1).find(';');
    const UChar32 c = semicolon == std::string_view::npos
                          ? -1
                          : entity_code_point(text.substr(amp + 1, semicolon - 1));
    // After a failed reference the search resumes just past the "&", so "&&amp;" still has its
    // second part decoded and gives "&&".
    size_t next = amp + 1;
    if (c < 0) {
      out += '&';
    } else {
      append_code_point(out, c);
      // Resuming past the semicolon means decoded output is not read again: "&amp;lt;" gives
      // "&lt;", not "<".
      next = amp + semicolon + 1;
    }
    amp = text.find('&', next);
    out += text.substr(next, amp == std::string_view::npos ? std::string_view::npos : amp - next);
  }
  return out;
}

std::string to_upper(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  // The result can be longer than the input, as one letter may map to several, so it is built as a
  // new string.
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
  // `status` carries over from the first normalisation; ICU does nothing once it holds a failure,
  // so the one check below covers both calls.
  s = nfkd->normalize(s.foldCase(), status);
  if (U_FAILURE(status)) return valid;
  icu::UnicodeString bare;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    // Steps by one or two UTF-16 units, so a surrogate pair is taken as one character.
    i += U16_LENGTH(c);
    // "É" has become "e" followed by U+0301 by now; dropping the mark leaves the plain "e" that an
    // unaccented query contains.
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
  // The iterator refers to `s` rather than owning a copy, so `s` must stay alive and unchanged
  // while the loop runs.
  words->setText(s);
  int count = 0;
  // Each boundary ends a segment, and the rule status describes that segment. Spaces and
  // punctuation have a status below `UBRK_WORD_NUMBER`, so "Hello, 42!" counts 2.
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next())
    if (words->getRuleStatus() >= UBRK_WORD_NUMBER) ++count;
  return count;
}

}  // namespace quillmoor
