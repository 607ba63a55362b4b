// The translation of a post made of the model's reply: translated_post_text over an arbitrary
// original and reply (the input, split at its first NUL byte; without one, the input is
// both). A reply is refused exactly when its front matter does not read. Otherwise the text
// keeps the original's format and every entry but its title and description line for line,
// takes nothing from the reply but its title, description and body, and holds lang,
// translationKey and status (and a draft flag the original had) once each; where the
// original's front matter reads, so does the translation's, with the app's values and the
// reply's title and description.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "state/project/blog_files.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;

constexpr std::string_view kLang = "en";
constexpr std::string_view kKey = "bonjour-le-monde";

bool is_own_key(std::string_view key) {
  return key == "title" || key == "description" || key == "lang" || key == "translationKey" ||
         key == "status" || key == "draft";
}

std::map<std::string, int, std::less<>> key_counts(const FrontMatter& front_matter) {
  std::map<std::string, int, std::less<>> counts;
  for (const FrontMatterEntry& entry : front_matter.entries()) ++counts[std::string(entry.key)];
  return counts;
}

// The lines of the entries the translation copies, in their order.
std::vector<std::pair<std::string_view, std::string_view>> copied_lines(const FrontMatter& text) {
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  for (const FrontMatterEntry& entry : text.entries())
    if (!is_own_key(entry.key)) lines.emplace_back(entry.key, entry.line);
  return lines;
}

int count_of(const std::map<std::string, int, std::less<>>& counts, std::string_view key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

void check_values(std::string_view text, const std::optional<std::string>& title,
                  const std::optional<std::string>& description, bool draft) {
  const FrontMatterParts parts = find_front_matter(text);
  if (const auto problem = front_matter_problem(parts))
    fuzz::property_failed("the translation's front matter reads", *problem, text);
  const auto [read_title, read_description, lang, key, status, read_draft] = front_matter_values(
      parts, std::array<std::string_view, 6>{"title", "description", "lang", "translationKey",
                                             "status", "draft"});
  fuzz::check(lang == kLang && key == kKey && status == "draft",
              "the translation holds the app's lang, key and status");
  if (draft) fuzz::check(is_true_text(read_draft), "a draft flag is made true");
  if (title && is_valid_utf8(*title)) {
    if (read_title != fuzz::shown_value(*title))
      fuzz::property_failed("the reply's title is taken", read_title.value_or("(none)"), *title);
  }
  if (description && is_valid_utf8(*description)) {
    if (read_description != fuzz::shown_value(*description))
      fuzz::property_failed("the reply's description is taken", read_description.value_or("(none)"),
                            *description);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const size_t nul = input.find('\0');
  const std::string_view original = input.substr(0, nul);
  const std::string_view reply = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const auto translated = translated_post_text(original, reply, kLang, kKey);
  const FrontMatterParts answer = find_front_matter(reply);
  const auto problem = front_matter_problem(answer);
  fuzz::check(translated.has_value() == !problem,
              "a reply is refused exactly when its front matter does not read");
  if (!translated) return 0;
  const std::string& text = *translated;

  const FrontMatter source = FrontMatter::parse(original);
  const FrontMatter result = FrontMatter::parse(text);
  fuzz::check(result.format() == (source.found() ? source.format() : FrontMatterFormat::Yaml),
              "the translation keeps the original's format");
  fuzz::check_equal(result.body(), answer.body, "the body is the reply's");

  const auto [title, description] =
      front_matter_values(answer, std::array<std::string_view, 2>{"title", "description"});
  const bool takes_title = title && !trim_unicode_space(*title).empty();
  const auto before = key_counts(source);
  const auto after = key_counts(result);
  for (const auto& [key, count] : after) {
    if (!is_own_key(key) && count_of(before, key) == 0)
      fuzz::property_failed("nothing but the title, description and body is the reply's", key);
    fuzz::check(!is_own_key(key) || key == "title" || key == "description" || count == 1,
                "the app's keys are there once each");
  }

  // What follows holds where the original's front matter has its entries where the model
  // finds them: one that does not read may hide keys added at its end.
  const FrontMatterParts original_parts = find_front_matter(original);
  const bool original_reads = !source.found() || !front_matter_problem(original_parts);
  if (!original_reads) return 0;
  fuzz::check(copied_lines(result) == copied_lines(source),
              "every other entry of the original is kept as it was");
  for (const std::string_view key : {"lang", "translationKey", "status"})
    fuzz::check(count_of(after, key) == 1, "the app's keys are there");
  fuzz::check(count_of(after, "draft") == std::min(count_of(before, "draft"), 1),
              "a draft flag stays, once");
  fuzz::check(count_of(after, "title") == (takes_title ? 1 : count_of(before, "title")),
              "the title is the reply's, or else the original's");
  fuzz::check(count_of(after, "description") == (description ? 1 : count_of(before, "description")),
              "the description is the reply's, or else the original's");

  // Keys added after YAML that reads only by yaml-cpp's leniency (a quoted value left open,
  // a line that continues a value) may not read: plain lines stand for the common case.
  if (source.format() == FrontMatterFormat::Yaml &&
      !has_only_plain_lines(original_parts.front_matter))
    return 0;
  check_values(text, takes_title ? title : std::nullopt, description,
               count_of(before, "draft") > 0);
  return 0;
}
