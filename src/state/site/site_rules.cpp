/*
 * Picks the rules object for a site folder and holds the small helpers for language codes, dates
 * and paths that do not depend on the generator. site_rules detects the generator, reads its
 * configuration and passes both on with `now`; a folder without a generator gives a null pointer,
 * which callers must check.
 */
#include "state/site/site_rules.h"

#include "core/ascii.h"
#include "state/site/front_matter.h"
#include "state/site/post_names.h"

namespace quillmoor {

std::unique_ptr<SiteRules> site_rules(const std::string& folder,
                                      std::chrono::system_clock::time_point now) {
  const SiteKind site = detect_site_generator(folder);
  switch (site.generator) {
    case SiteGenerator::None:
      break;
    case SiteGenerator::Hugo:
      return hugo_rules(site, read_site_config(site), now);
    case SiteGenerator::Jekyll:
      return jekyll_rules(site, read_site_config(site), now);
  }
  return nullptr;
}

std::string list_language(std::string_view code) {
  const std::string_view base = code.substr(0, code.find_first_of("-_"));
  // Returns the list's own spelling, so a code in another case or with a region still matches the
  // list's key.
  for (const char* lang : kListLanguages)
    if (equals_ignoring_ascii_case(base, lang)) return lang;
  return std::string(code);
}

std::optional<std::chrono::sys_seconds> date_value_time(std::string_view value) {
  value = trim_ascii_blanks(value);
  const auto form = parse_date_form(value);
  if (!form) return std::nullopt;
  const auto number = [](std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
  };
  using namespace std::chrono;
  const year_month_day day{
      year(number(form->date.substr(0, 4))),
      month(static_cast<unsigned>(number(form->date.substr(5, 2)))),
      std::chrono::day(static_cast<unsigned>(number(form->date.substr(8, 2))))};
  // Catches days the calendar lacks, such as 2024-02-30.
  if (!day.ok()) return std::nullopt;
  sys_seconds at = sys_days(day);
  if (!form->has_time) return at;
  // Skips the ten characters of the date and the one separator after them.
  const std::string_view time = value.substr(11);
  at += hours(number(time.substr(0, 2))) + minutes(number(time.substr(3, 2)));
  if (form->seconds) at += seconds(number(time.substr(6, 2)));
  if (form->zone == DateZone::Offset) {
    // The last sign is the zone's, since the hyphens of the date come earlier.
    const size_t sign = value.find_last_of("+-");
    const std::string_view zone = value.substr(sign + 1);
    const int zone_hours = number(zone.substr(0, 2));
    int zone_minutes = 0;
    // "05:30" has five characters and "0530" four; a bare "05" leaves the minutes at zero.
    if (zone.size() == 5) zone_minutes = number(zone.substr(3, 2));
    if (zone.size() == 4) zone_minutes = number(zone.substr(2, 2));
    const auto offset = hours(zone_hours) + minutes(zone_minutes);
    // An offset ahead of UTC is subtracted: 10:00 at +02:00 is 08:00 UTC.
    at = value[sign] == '+' ? at - offset : at + offset;
  }
  return at;
}

std::string name_language(std::string_view file_name) {
  return std::string(language_part(file_name));
}

std::string site_path_of(std::string_view folder, const Post& post) {
  // Both spellings mean the site's own folder, and the path then gets no "./" or leading slash.
  if (folder.empty() || folder == ".") return post.file_name;
  std::string path(folder);
  path += '/';
  path += post.file_name;
  return path;
}

}  // namespace quillmoor
