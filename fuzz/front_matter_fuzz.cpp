// find_front_matter, front_matter_field and with_front_matter_field over arbitrary file
// texts. The split must put the text back together around its fences, a field value must
// come from one line of the front matter, without line breaks or surrounding quotes, where
// the line reader serves as the fast path YAML must read the same values, and setting a key
// must leave the body as it was and never two entries of that key. Any value, written as a
// front matter text in YAML, TOML or JSON, reads back as that value (but for the line breaks
// that end it), and an edit writes it exactly so.

#include <algorithm>
#include <array>
#include <string>

#include "fuzz_support.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;

// What may stand before the opening fence: a byte-order mark, then blank lines.
bool is_lead(std::string_view lead) {
  if (lead.starts_with("\xEF\xBB\xBF")) lead.remove_prefix(3);
  return lead.find_first_not_of(" \t\r\n") == std::string_view::npos &&
         (lead.empty() || lead.ends_with('\n'));
}

void check_split(std::string_view text, const FrontMatterParts& parts) {
  const auto [front_matter, body, format] = parts;
  fuzz::check(text.ends_with(body), "the body is the end of the text");
  if (format == FrontMatterFormat::Json) {
    const size_t start = front_matter.data() - text.data();
    fuzz::check(front_matter.starts_with('{') && front_matter.ends_with('}'),
                "JSON front matter is an object");
    fuzz::check(is_lead(text.substr(0, start)), "only a mark and blank lines precede it");
    const std::string_view after = text.substr(start + front_matter.size());
    fuzz::check(after.size() >= body.size() &&
                    after.substr(0, after.size() - body.size()).find_first_not_of('\n') ==
                        std::string::npos,
                "only newlines lie between the object and the body");
    fuzz::check(!body.starts_with('\n'), "the body starts after every leading newline");
    return;
  }
  if (format == FrontMatterFormat::None) {
    fuzz::check(front_matter.empty(), "no front matter without both fences");
    fuzz::check_equal(body, text, "without both fences the body is the whole text");
    const bool yaml = text.starts_with("---") && text.substr(3).find("\n---") != std::string::npos;
    fuzz::check(!yaml, "a fence at the start is found");
    return;
  }
  const std::string fence = format == FrontMatterFormat::Yaml ? "---" : "+++";
  fuzz::check(front_matter.find("\n" + fence) == std::string::npos, "the first fence closes");
  const size_t start = front_matter.data() - text.data();
  fuzz::check(start >= 3 && start <= text.size(), "the front matter lies inside the text");
  fuzz::check(text.substr(start - 3, 3) == fence, "the opening fence comes first");
  fuzz::check(is_lead(text.substr(0, start - 3)), "only a mark and blank lines precede it");
  const std::string closing = "\n" + fence;
  const std::string_view after = text.substr(start + front_matter.size());
  fuzz::check(after.starts_with(closing), "the closing fence follows the front matter");
  fuzz::check(after.size() >= closing.size() + body.size(), "the body follows the fence");
  const size_t newlines = after.size() - closing.size() - body.size();
  fuzz::check(after.substr(closing.size(), newlines).find_first_not_of('\n') == std::string::npos,
              "only newlines lie between the closing fence and the body");
  fuzz::check(!body.starts_with('\n'), "the body starts after every leading newline");
}

// Where every line is plain, the line reader is the fast path: YAML must read the same.
template <size_t N>
void check_plain_lines(std::string_view front_matter, const std::array<std::string_view, N>& keys) {
  if (!has_only_plain_lines(front_matter)) return;
  // Blank and comment lines alone are no mapping, and hold no value either.
  std::array<std::optional<std::string>, N> yaml;
  read_yaml_values(front_matter, keys, yaml);
  const auto lines = front_matter_fields(front_matter, keys);
  for (size_t i = 0; i < N; ++i) {
    const std::optional<std::string> line =
        lines[i] ? std::optional(std::string(*lines[i])) : std::nullopt;
    fuzz::check(line == yaml[i], "the line reader and YAML agree on plain lines");
  }
}

// Whether a line of `front_matter` starts with `key`, bare or quoted, then a colon after
// optional blanks.
bool has_key_line(std::string_view front_matter, std::string_view key) {
  for (size_t start = 0; start <= front_matter.size();) {
    const size_t end = std::min(front_matter.find('\n', start), front_matter.size());
    std::string_view line = front_matter.substr(start, end - start);
    start = end + 1;
    const bool quoted = !line.empty() && (line.front() == '"' || line.front() == '\'');
    const std::string_view quote = quoted ? line.substr(0, 1) : std::string_view();
    if (!line.starts_with(std::string(quote) + std::string(key) + std::string(quote))) continue;
    line.remove_prefix(key.size() + 2 * quote.size());
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.starts_with(':')) return true;
  }
  return false;
}

void check_field(std::string_view front_matter, std::string_view key) {
  const auto value = front_matter_field(front_matter, key);
  if (!value) return;
  fuzz::check(value->find('\n') == std::string::npos, "a value is one line");
  fuzz::check(!value->starts_with('"') && !value->ends_with('"'), "surrounding quotes go");
  fuzz::check(front_matter.find(*value) != std::string::npos, "a value is taken from the text");
  fuzz::check(has_key_line(front_matter, key),
              "a value comes from a line that starts with its key");
}

// `value` written as the one entry of a front matter in each format reads back as itself.
void check_value_text(std::string_view value) {
  if (!is_valid_utf8(value) || value.size() > kMaxFrontMatterValueSize) return;
  for (const FrontMatterFormat format :
       {FrontMatterFormat::Yaml, FrontMatterFormat::Toml, FrontMatterFormat::Json}) {
    const std::string written = front_matter_text(format, value);
    const std::string text = format == FrontMatterFormat::Yaml   ? "---\nk: " + written + "\n---\n"
                             : format == FrontMatterFormat::Toml ? "+++\nk = " + written + "\n+++\n"
                                                                 : "{\"k\": " + written + "}\n";
    const FrontMatterParts parts = find_front_matter(text);
    fuzz::check(parts.format == format, "a written value leaves the fences in place");
    if (const auto problem = front_matter_problem(parts))
      fuzz::property_failed("a written value reads", *problem, text);
    const auto [read] = front_matter_values(parts, std::array<std::string_view, 1>{"k"});
    if (!read) fuzz::property_failed("a written value has a value", text);
    if (*read != fuzz::shown_value(value))
      fuzz::property_failed("a written value reads back", *read, value);
  }
}

// Setting a key changes the front matter only, leaves one entry of the key, written as
// front_matter_text writes the value, and a front matter that read before reads the value.
void check_edit(std::string_view text, const FrontMatterParts& parts, std::string_view key,
                std::string_view value) {
  if (parts.format == FrontMatterFormat::None) return;
  const std::string changed = with_front_matter_field(text, key, value);
  const FrontMatter parsed = FrontMatter::parse(changed);
  fuzz::check(parsed.format() == parts.format, "an edit keeps the format");
  fuzz::check_equal(parsed.body(), parts.body, "an edit keeps the body");
  const auto entries = std::ranges::count(parsed.entries(), key, &FrontMatterEntry::key);
  fuzz::check(entries <= 1, "an edit never leaves two entries of its key");
  const bool reads = !front_matter_problem(parts);
  fuzz::check(entries == 1 || !reads, "an edit of a front matter that reads leaves its key");
  if (changed == text || entries == 0) return;
  const std::string written =
      front_matter_text(parts.format, value, FrontMatter::parse(text).line_ending());
  // A value written on the next line takes along what followed the old one there (a
  // comment).
  const std::string_view now = parsed.find(key)->written;
  if (!(now == written ||
        (written.starts_with('\n') || written.starts_with('\r')) && now.starts_with(written)))
    fuzz::property_failed("an edit writes the value's text", now, written);
  // A new key line may break YAML that reads only by yaml-cpp's leniency (a quoted value
  // left open, a line that continues a value): plain lines stand for the common case.
  const bool plain =
      parts.format != FrontMatterFormat::Yaml || has_only_plain_lines(parts.front_matter);
  if (!is_valid_utf8(value) || !reads || !plain) return;
  const FrontMatterParts after = find_front_matter(changed);
  if (const auto problem = front_matter_problem(after))
    fuzz::property_failed("a front matter that read still reads after an edit", *problem, changed);
  std::array<std::optional<std::string>, 1> read;
  read_front_matter_values(after, std::array{key}, read);
  if (!read[0] || *read[0] != fuzz::shown_value(value))
    fuzz::property_failed("an edited value reads back", read[0].value_or("(none)"), value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 8> kKeys{"title",  "description", "date", "lang",
                                                         "status", "topic",       "t",    ""};
  const std::string_view text = fuzz::as_text(data, size);
  const FrontMatterParts parts = find_front_matter(text);
  check_split(text, parts);
  const std::string_view front_matter = parts.front_matter;
  if (parts.format == FrontMatterFormat::Yaml) check_plain_lines(front_matter, kKeys);
  for (const std::string_view key : kKeys) {
    check_field(front_matter, key);
    check_field(text, key);
  }
  check_edit(text, parts, "status", "v");
  // The body's start serves as a value to write, whatever characters it holds.
  const std::string_view value = parts.body.substr(0, 512);
  check_edit(text, parts, "status", value);
  check_value_text(value);
  check_value_text(text.substr(0, 512));
  return 0;
}
