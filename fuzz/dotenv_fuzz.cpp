// The `.env` reader over arbitrary files. Every assignment it returns has a valid name and
// a one-line value, and written back as NAME='value' lines the assignments read back the
// same.

#include <string>

#include "fuzz_support.h"
#include "startup/dotenv.h"

namespace {

using namespace quillmoor;

bool is_name(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (const char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto assignments = parse_dotenv(fuzz::as_text(data, size));
  std::string written;
  bool quotable = true;
  for (const EnvAssignment& a : assignments) {
    fuzz::check(is_name(a.name), "names are letters, digits and underscores");
    fuzz::check(a.value.find('\n') == std::string::npos, "a value is one line");
    const char quote = a.value.find('\'') == std::string::npos ? '\'' : '"';
    quotable = quotable && a.value.find(quote) == std::string::npos;
    written += a.name + "=" + quote + a.value + quote + "\n";
  }
  if (quotable)
    fuzz::check(parse_dotenv(written) == assignments, "quoted assignments read back the same");
  return 0;
}
