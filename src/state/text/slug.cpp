/*
 * Builds a slug in one pass over the lower-cased title. Each code point is first offered to
 * fold_french, which gives a plain ASCII replacement or a hyphen. What it leaves alone is kept if
 * it is a letter or digit of any script, and dropped otherwise. Lower-casing has to come first,
 * because the folding table holds lower-case letters only.
 */
#include "state/text/slug.h"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quillmoor {

namespace {

// The replacement of a lower-case character, 0 when none applies.
char fold_french(UChar32 c) {
  switch (c) {
    case ' ':
    case '_':
    case '-':
      return '-';
    case U'à':
    case U'â':
    case U'ä':
      return 'a';
    case U'ç':
      return 'c';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
      return 'e';
    case U'î':
    case U'ï':
      return 'i';
    case U'ô':
    case U'ö':
      return 'o';
    case U'ù':
    case U'û':
    case U'ü':
      return 'u';
    default:
      return 0;
  }
}

// Wider than ASCII digits: characters with a numeric value, such as "½" or "²", also count and
// stay in the slug.
bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
  const int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string slugify(std::string_view title) {
  // ICU takes 32-bit lengths, so the title is cut to what the cast below can hold.
  if (title.size() > static_cast<size_t>(INT32_MAX)) title = title.substr(0, INT32_MAX);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  // The root locale makes "I" become "i" whatever the language settings of the machine.
  text.toLower(icu::Locale::getRoot());

  std::string slug;
  slug.reserve(title.size());
  // The pointer is into text, so text must not change from here on.
  const char16_t* units = text.getBuffer();
  const int32_t length = text.length();
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // Moves i past one or two UTF-16 units, which is why the loop header has no increment.
    U16_NEXT(units, i, length, c);
    if (const char folded = fold_french(c)) {
      // Collapsing here keeps single hyphens and none at the start.
      if (folded != '-') {
        // "À la _ carte!" gives "a-la-carte": the space, underscore and space in the middle yield
        // one hyphen, and "!" is dropped.
        slug += folded;
      } else if (!slug.empty() && slug.back() != '-') {
        slug += '-';
      }
    } else if (is_letter_or_digit(c)) {
      append_utf8(slug, c);
    }
  }
  // At most one hyphen can be left at the end, since runs were collapsed: "fin !" reaches this
  // point as "fin-".
  if (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

}  // namespace quillmoor
