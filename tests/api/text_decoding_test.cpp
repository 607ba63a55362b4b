/*
 * Each test walks a table of Content-Type values and expected answers through charset_of or
 * decode_body, and a failing row prints its Content-Type while the rows after it still run.
 */
#include "api/text_decoding.h"

#include <gtest/gtest.h>

namespace quillmoor::test {
namespace {

// The parameter name matches in any case and quotes are dropped. In "boundary=charset=x" the
// parameter is boundary, so no charset is found.
TEST(CharsetOf, FindsTheParameterWhereverItStands) {
  const struct {
    const char* content_type;
    const char* charset;
  } rows[] = {
      {"text/plain", ""},
      {"", ""},
      {"text/plain; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/plain;charset=utf-8", "utf-8"},
      {"application/json; format=x; Charset = \"windows-1252\"", "windows-1252"},
      {"text/html; boundary=charset=x", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(charset_of(row.content_type), row.charset) << row.content_type;
}

TEST(DecodeBody, DecodesByTheNamedCharsetAndReplacesWhatIsMalformed) {
  const struct {
    // A std::string because the UTF-16LE row contains zero bytes: the explicit length 4 keeps both
    // characters, where a C string would end after "h".
    std::string body;
    const char* content_type;
    std::string text;
  } rows[] = {
      {"Café", "application/json", "Café"},
      {"Caf\xE9", "text/plain; charset=ISO-8859-1", "Café"},
      {"Caf\xE9", "text/plain; charset=\"latin1\"", "Café"},
      {"\x80 5", "text/plain; charset=windows-1252", "€ 5"},
      {std::string("h\0i\0", 4), "text/plain; charset=UTF-16LE", std::string("hi")},
      {"Caf\xE9!", "text/plain", "Caf\xEF\xBF\xBD!"},  // not UTF-8
      {"Caf\xE9!", "text/plain; charset=utf-8", "Caf\xEF\xBF\xBD!"},
      {"ok \xC3", "text/plain; charset=no-such-charset", "ok \xEF\xBF\xBD"},  // falls back to UTF-8
      {"", "text/plain; charset=ISO-8859-1", ""},
      {"Caf\xE9", "text/plain; charset=\"ibm-1047,swaplfnl\"", "Caf\xEF\xBF\xBD"},  // not a name
      {"Caf\xE9", "text/plain; charset=../../tmp/latin1", "Caf\xEF\xBF\xBD"},
  };
  // Without a usable charset, a lone E9 is malformed UTF-8 and becomes U+FFFD, the bytes EF BF BD.
  for (const auto& row : rows)
    EXPECT_EQ(decode_body(row.body, row.content_type), row.text) << row.content_type;
}

}  // namespace
}  // namespace quillmoor::test
