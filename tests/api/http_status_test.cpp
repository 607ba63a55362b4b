/*
 * Pins the text given for an HTTP status: the number, a space, then its phrase, or a fixed
 * placeholder where the code has none. The table samples single codes, while the count from 0 to
 * 999 notices a phrase gained or lost at a code the table leaves out.
 */
#include "api/http_status.h"

#include <gtest/gtest.h>

namespace quillmoor::test {
namespace {

TEST(StatusText, UsesTheRegisteredPhraseOrSaysTheCodeIsUnknown) {
  const struct {
    int status;
    const char* text;
  } rows[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {306, "306 <unknown status code>"},  // registered as unused
      {308, "308 Permanent Redirect"},
      {401, "401 Unauthorized"},
      {413, "413 Content Too Large"},
      {418, "418 <unknown status code>"},  // registered as unused
      {422, "422 Unprocessable Content"},
      {429, "429 Too Many Requests"},
      {451, "451 Unavailable For Legal Reasons"},
      {500, "500 Internal Server Error"},
      {511, "511 Network Authentication Required"},
      {529, "529 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& row : rows) EXPECT_EQ(status_text(row.status), row.text) << row.status;
}

TEST(ReasonPhrase, CoversEveryRegisteredCodeAndNothingElse) {
  int registered = 0;
  // The bool adds 1 per code with a phrase, so extending the phrase set means raising the total
  // too.
  for (int status = 0; status < 1000; ++status) registered += reason_phrase(status).has_value();
  EXPECT_EQ(registered, 61);
}

}  // namespace
}  // namespace quillmoor::test
