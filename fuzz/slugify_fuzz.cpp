// slugify over arbitrary titles. Beyond not crashing: the slug is UTF-8 made of lower-case
// letters, digits and other alphanumerics joined by single inner hyphens, a slug is its own
// slug, and for ASCII titles it matches a plain re-statement of the rules.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "fuzz_support.h"
#include "state/text/slug.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;

bool is_folded_away(UChar32 c) {
  static constexpr std::u32string_view kFolded = U"àâäçèéêëîïôöùûü";
  return kFolded.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

void check_characters(std::string_view slug) {
  const auto length = static_cast<int32_t>(slug.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(slug.data(), i, length, c);
    fuzz::check(c >= 0, "the slug is UTF-8");
    if (c == '-') continue;
    if (c < 0x80) {
      fuzz::check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'),
                  "ASCII in a slug is a lower-case letter, a digit or a hyphen");
      continue;
    }
    fuzz::check(u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                    u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE,
                "every character of a slug is a letter, a digit or a hyphen");
    fuzz::check(!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED),
                "a slug holds no upper-case letter");
    fuzz::check(!is_folded_away(c), "French accents are folded");
  }
}

// The rules written out for ASCII titles, where no Unicode case mapping is involved.
std::string ascii_slug(std::string_view title) {
  std::string out;
  for (char c : title) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '_') c = '-';
    if (c == '-') {
      if (!out.empty() && out.back() != '-') out += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view title = fuzz::as_text(data, size);
  const std::string slug = slugify(title);

  fuzz::check(is_valid_utf8(slug), "the slug is UTF-8");
  fuzz::check(!slug.starts_with('-') && !slug.ends_with('-'), "no hyphen at either end");
  fuzz::check(slug.find("--") == std::string::npos, "hyphens are single");
  check_characters(slug);
  fuzz::check_equal(slugify(slug), slug, "a slug is its own slug");

  bool ascii = true;
  for (const char c : title) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) fuzz::check_equal(slug, ascii_slug(title), "ASCII titles follow the plain rules");
  return 0;
}
