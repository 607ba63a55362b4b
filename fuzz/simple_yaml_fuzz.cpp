// The quick reader of simple YAML front matter against yaml-cpp, over arbitrary texts: the
// front matter of the text, the text itself taken as a front matter, and a text made of
// its bytes read as pieces of YAML, which reaches the edges of what the quick reader takes
// far sooner than single bytes do. For the keys the lists read and every key the text
// holds, read_front_matter_values gives the same values with the quick reader as through
// yaml-cpp alone; a front matter the quick reader takes reads (front_matter_problem finds
// nothing), and the values it gives are those.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "state/site/front_matter.h"
#include "state/site/simple_yaml.h"

namespace {

using namespace quillmoor;

// What the blog and LinkedIn lists read, a site's rules included, then a short key and the
// empty one (`"": x`).
constexpr std::array<std::string_view, 17> kListedKeys{
    "title",   "description", "translationKey", "draft",    "tags",     "publishDate",
    "pubdate", "published",   "lastmod",        "modified", "headless", "date",
    "lang",    "status",      "topic",          "t",        "",
};
// More keys of the text make each run no better at finding a difference.
constexpr std::size_t kMaxKeys = 40;

std::string shown(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "(none)";
}

void check_front_matter(std::string_view front_matter) {
  std::vector<std::string_view> keys(kListedKeys.begin(), kListedKeys.end());
  for (const FrontMatterEntry& entry : FrontMatterEntries(front_matter, FrontMatterFormat::Yaml)) {
    if (keys.size() == kMaxKeys) break;
    if (std::find(keys.begin(), keys.end(), entry.key) == keys.end()) keys.push_back(entry.key);
  }
  const FrontMatterParts parts{.front_matter = front_matter, .format = FrontMatterFormat::Yaml};
  std::vector<std::optional<std::string>> quick(keys.size());
  std::vector<std::optional<std::string>> full(keys.size());
  read_front_matter_values(parts, keys, quick, QuickYaml::Allowed);
  read_front_matter_values(parts, keys, full, QuickYaml::YamlCppOnly);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (quick[i] == full[i]) continue;
    const std::string property = "the quick reader gives \"" + std::string(keys[i]) +
                                 "\" the value yaml-cpp gives (got: quick, expected: yaml-cpp)";
    fuzz::property_failed(property.c_str(), shown(quick[i]), shown(full[i]));
  }
  std::vector<std::optional<std::string>> taken(keys.size());
  if (!read_simple_yaml_values(front_matter, keys, taken)) return;
  if (const auto problem = front_matter_problem(parts))
    fuzz::property_failed("what the quick reader takes reads", *problem, front_matter);
  // Below the cap on a value's length, what it takes is what the lists show.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!(taken[i] && taken[i]->size() > kMaxFrontMatterValueSize) && taken[i] != full[i])
      fuzz::property_failed("the quick reader's values are the lists' values", shown(taken[i]),
                            shown(full[i]));
}

// Each byte of the input picks one of these.
constexpr std::array<std::string_view, 64> kPieces{
    "\n",   "\r\n",       "\r",     " ",      "  ",     "\t",     "title",  "tags",
    "t",    "null",       "~",      "_k",     "a-b",    "9",      ": ",     ":",
    " : ",  "\"",         "'",      "''",     "[",      "]",      ", ",     ",",
    "{",    "}",          "#",      " #",     "- ",     "-",      "?",      "? ",
    "&a ",  "*a",         "!!str ", "|",      ">-",     "%",      "@",      "`",
    "\\",   "\\\"",       "x",      "Yes",    "1.5",    "10:30",  "https:", "//",
    "a b",  "é",          "\u00a0", "\u2028", "\u0085", "\uFEFF", "\xC3",   "\x01",
    "\x7F", "\U0001F642", "...",    "---",    "<<",     "=",      "(",      ")"};

std::string from_pieces(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) text += kPieces[static_cast<unsigned char>(byte) % kPieces.size()];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const FrontMatterParts parts = find_front_matter(text);
  if (parts.format == FrontMatterFormat::Yaml) check_front_matter(parts.front_matter);
  if (text.size() <= kMaxFrontMatterSize) check_front_matter(text);
  check_front_matter(from_pieces(text.substr(0, 512)));
  return 0;
}
