// split_front_matter and front_matter_field over arbitrary file texts. The split must put
// the text back together around its fences, and a field value must come from one line of
// the front matter, without line breaks or surrounding quotes.

#include <array>
#include <string>

#include "fuzz_support.h"
#include "state/front_matter.h"

namespace {

using namespace quillmoor;

void check_split(std::string_view text, std::string_view front_matter, std::string_view body) {
  fuzz::check(text.ends_with(body), "the body is the end of the text");
  const bool fenced = text.starts_with("---") && text.substr(3).find("\n---") != std::string::npos;
  if (!fenced) {
    fuzz::check(front_matter.empty(), "no front matter without both fences");
    fuzz::check_equal(body, text, "without both fences the body is the whole text");
    return;
  }
  fuzz::check(front_matter.find("\n---") == std::string::npos, "the first fence closes");
  std::string rebuilt = "---";
  rebuilt += front_matter;
  rebuilt += "\n---";
  fuzz::check(text.size() >= rebuilt.size() + body.size() && text.starts_with(rebuilt),
              "the front matter lies between the fences");
  const size_t newlines = text.size() - rebuilt.size() - body.size();
  fuzz::check(text.substr(rebuilt.size(), newlines).find_first_not_of('\n') == std::string::npos,
              "only newlines lie between the closing fence and the body");
  fuzz::check(!body.starts_with('\n'), "the body starts after every leading newline");
}

void check_field(std::string_view front_matter, std::string_view key) {
  const auto value = front_matter_field(front_matter, key);
  if (!value) return;
  fuzz::check(value->find('\n') == std::string::npos, "a value is one line");
  fuzz::check(!value->starts_with('"') && !value->ends_with('"'), "surrounding quotes go");
  fuzz::check(front_matter.find(*value) != std::string::npos, "a value is taken from the text");
  const std::string start = std::string(key) + ":";
  fuzz::check(
      front_matter.starts_with(start) || front_matter.find("\n" + start) != std::string::npos,
      "a value comes from a line that starts with its key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 8> kKeys{"title",  "description", "date", "lang",
                                                         "status", "topic",       "t",    ""};
  const std::string_view text = fuzz::as_text(data, size);
  const auto [front_matter, body] = split_front_matter(text);
  check_split(text, front_matter, body);
  for (const std::string_view key : kKeys) {
    check_field(front_matter, key);
    check_field(text, key);
  }
  return 0;
}
