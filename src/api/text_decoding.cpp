#include "api/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

#include "core/ascii.h"

namespace quillmoor {

namespace {

struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// ICU's default substitution writes U+001A for some single-byte charsets; a body shown
// to the user should carry the one replacement character everyone recognises.
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*,
                                      int32_t, UConverterCallbackReason reason,
                                      UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  static const UChar replacement[] = {0xFFFD};
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, replacement, 1, 0, status);
}

// A registered charset name is a plain token. Anything else goes nowhere near ICU, whose
// converter names may also carry options and paths to data files.
bool plain_charset_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '-' && c != '_' && c != '.' && c != ':' && c != '+') return false;
  }
  return true;
}

Converter open_converter(const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(plain_charset_name(charset) ? charset.c_str() : "UTF-8", &status));
  if (U_FAILURE(status) || !converter) {
    status = U_ZERO_ERROR;
    converter.reset(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) return nullptr;
  }
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), substitute_replacement_character, nullptr, nullptr, nullptr,
                      &status);
  return converter;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    content_type.remove_prefix(semicolon + 1);
    semicolon = content_type.find(';');
    const auto parameter = content_type.substr(0, semicolon);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (!equals_ignoring_ascii_case(trim_ascii_blanks(parameter.substr(0, equals)), "charset"))
      continue;
    auto value = trim_ascii_blanks(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string decode_body(std::string_view body, std::string_view content_type) {
  if (body.empty()) return {};
  const Converter converter = open_converter(charset_of(content_type));
  if (!converter || body.size() > INT32_MAX / 2) return std::string(body);

  // Most charsets yield at most two UTF-16 units per byte; the rest say how many they need.
  std::vector<UChar> utf16(body.size() * 2);
  UErrorCode status = U_ZERO_ERROR;
  const auto convert = [&] {
    status = U_ZERO_ERROR;
    return ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                         body.data(), static_cast<int32_t>(body.size()), &status);
  };
  int32_t units = convert();
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    utf16.resize(static_cast<std::size_t>(units));
    units = convert();
  }
  if (U_FAILURE(status)) return std::string(body);

  int32_t length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &length, utf16.data(), units, 0xFFFD, nullptr, &status);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), length, &length, utf16.data(), units, 0xFFFD, nullptr, &status);
  return utf8;
}

}  // namespace quillmoor
