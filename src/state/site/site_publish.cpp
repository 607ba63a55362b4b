/*
 * Rewrites a post's front matter as published and builds dated file names.
 * generator_published_text wraps the current time in a callback for published_front_matter, which
 * parses the text, gathers up to three changes and applies them in one call. The callback,
 * restamped_date, reads the shape of the old date and has date_time_text print the new time in
 * that shape. Nothing is kept between calls.
 */
#include "state/site/site_publish.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "state/site/front_matter.h"

namespace quillmoor {

namespace {

// The length of a YYYY-MM-DD date.
constexpr size_t kDateLength = 10;

// The sign is split off first, since dividing a negative offset would give negative hours and
// minutes: -210 becomes '-', 3 and 30, printed as -03:30 or -0330.
std::string offset_text(int offset_minutes, const DateForm& form) {
  const char sign = offset_minutes < 0 ? '-' : '+';
  const int magnitude = std::abs(offset_minutes);
  const int hours = magnitude / 60;
  const int minutes = magnitude % 60;
  // An hours-only form cannot hold a zone with minutes; that one takes the colon form.
  if (!form.zone_minutes && minutes == 0) return fmt::format("{}{:02}", sign, hours);
  return fmt::format("{}{:02}{}{:02}", sign, hours, form.zone_colon ? ":" : "", minutes);
}

// `now` seen from UTC: its date and its minutes since midnight.
std::pair<std::string, int> utc_of(const LocalTime& now) {
  using namespace std::chrono;
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  // A date that is not ISO leaves 1970-01-01 in place, so the arithmetic below still starts from a
  // real day.
  if (starts_with_iso_date(now.date)) {
    const char* text = now.date.data();
    std::from_chars(text, text + 4, year);
    std::from_chars(text + 5, text + 7, month);
    std::from_chars(text + 8, text + 10, day);
  }
  const sys_days local_day{
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
  const minutes local_minutes =
      hours{now.hour} + std::chrono::minutes{now.minute - now.utc_offset_minutes};
  const sys_time<std::chrono::minutes> utc = local_day + local_minutes;
  // floor rounds towards the past, which a negative time needs: 00:30 at +60 is -30 minutes, so
  // the day before and 1410 minutes, 23:30.
  const sys_days utc_day = floor<days>(utc);
  const year_month_day ymd{utc_day};
  return {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())),
          static_cast<int>((utc - utc_day).count())};
}

std::string date_time_text(const LocalTime& now, const DateForm& form) {
  std::string date = now.date;
  int hour = now.hour;
  int minute = now.minute;
  if (form.zone == DateZone::Utc) {
    const auto [utc_date, utc_minutes] = utc_of(now);
    date = utc_date;
    hour = utc_minutes / 60;
    minute = utc_minutes % 60;
  }
  std::string out = fmt::format("{}{}{:02}:{:02}", date, form.separator, hour, minute);
  // Offsets are whole minutes, so the local second is also the UTC second.
  if (form.seconds) out += fmt::format(":{:02}", now.second);
  // The old precision is kept in width only: three digits become ".000".
  if (form.fraction_digits > 0) out += "." + std::string(form.fraction_digits, '0');
  out += form.zone_gap;
  if (form.zone == DateZone::Utc) out += form.lower_z ? "z" : "Z";
  if (form.zone == DateZone::Offset) out += offset_text(now.utc_offset_minutes, form);
  return out;
}

bool is_quoted(std::string_view value) {
  // The length test comes first because a lone quote would otherwise match itself as its own
  // closing quote.
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
         value.back() == value.front();
}

// `value` with the text inside its quotes replaced by `inner`.
std::string requoted(std::string_view value, std::string_view inner) {
  if (is_quoted(value)) return fmt::format("{}{}{}", value.front(), inner, value.back());
  return std::string(inner);
}

std::string_view unquoted(std::string_view value) {
  return is_quoted(value) ? value.substr(1, value.size() - 2) : value;
}

}  // namespace

std::string restamped_date(std::string_view value, const LocalTime& now) {
  // A form without a time, or no recognised form, falls through to today's bare date.
  if (const auto form = parse_date_form(unquoted(value)); form && form->has_time)
    return requoted(value, date_time_text(now, *form));
  return requoted(value, now.date);
}

std::string published_front_matter(std::string_view text,
                                   const std::function<std::string(std::string_view)>& date,
                                   DraftFlag flag) {
  const FrontMatter parsed = FrontMatter::parse(text);
  if (!parsed.found()) return std::string(text);
  std::optional<FrontMatterEntry> status;
  std::optional<FrontMatterEntry> old_date;
  bool says_draft = false;
  for (const FrontMatterEntry& entry : parsed.entries()) {
    if (entry.key == "status") {
      if (!status) status = entry;
      // One draft among repeated status entries is enough, even when the first entry, whose quotes
      // are reused, says something else.
      says_draft = says_draft || unquoted(entry.written) == "draft";
    } else if (entry.key == "date" && !old_date) {
      old_date = entry;
    }
  }
  // Three slots suffice: status, date and draft are queued at most once each.
  std::array<FrontMatterChange, 3> changes;
  size_t count = 0;
  const std::string published = status ? requoted(status->written, "published") : "";
  if (says_draft) changes[count++] = {"status", published};
  const std::string restamped = old_date ? date(old_date->written) : "";
  if (old_date) changes[count++] = {"date", restamped};
  if (flag == DraftFlag::Clear) changes[count++] = {"draft", "false"};
  if (count == 0) return std::string(text);
  return parsed.with(std::span(changes).first(count));
}

std::string generator_published_text(std::string_view text, const LocalTime& now, DraftFlag flag) {
  // Capturing `now` by reference is enough, as the callback runs only during this call.
  return published_front_matter(
      text, [&now](std::string_view old) { return restamped_date(old, now); }, flag);
}

std::string dated_post_name(std::string_view relative_name, std::string_view date) {
  const size_t slash = relative_name.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = relative_name.substr(name_start);
  // The name must be longer than the prefix, so stripping never leaves it empty: "2023-01-01-x.md"
  // becomes "x.md", while a bare "2023-01-01-" is kept whole.
  if (name.size() > kDateLength + 1 && starts_with_iso_date(name) && name[kDateLength] == '-')
    name.remove_prefix(kDateLength + 1);
  return fmt::format("{}{}-{}", relative_name.substr(0, name_start), date, name);
}

}  // namespace quillmoor
