/*
 * Turns a post's text into its published form by finding the front matter fences, walking the
 * lines between them and replacing just the values of status, date and draft.
 * find_front_matter_lines gives the byte offsets and the separator, and value_start and
 * value_length bound a value within its line. restamped_date learns a date's shape from time_form
 * and prints the current time in it through date_time_text. The helpers hand around views into the
 * caller's text, which must outlive them; the result is a new string. dated_post_name stands apart
 * and works on file names alone.
 */
#include "state/site_publish.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace quillmoor {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The length of a YYYY-MM-DD date.
constexpr size_t kDateLength = 10;

// The bounds check lets callers ask about positions past the end and get false. Only ASCII digits
// count.
bool is_digits(std::string_view text, size_t pos, size_t count) {
  if (text.size() < pos + count) return false;
  for (size_t i = pos; i < pos + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Whether `text` holds a YYYY-MM-DD date at `pos`.
bool has_date_at(std::string_view text, size_t pos) {
  if (text.size() < pos + kDateLength) return false;
  return is_digits(text, pos, 4) && text[pos + 4] == '-' && is_digits(text, pos + 5, 2) &&
         text[pos + 7] == '-' && is_digits(text, pos + 8, 2);
}

// None prints local time with no suffix, Utc converts the time first, and Offset prints local time
// followed by its offset.
enum class Zone { None, Utc, Offset };

// The shape of a date-time after its date: "THH:MM[:SS[.fff]][zone]".
struct TimeForm {
  char separator = 'T';
  bool seconds = false;
  size_t fraction_digits = 0;
  Zone zone = Zone::None;
  // This is a view into the text given to time_form, so the form must not outlive that text.
  std::string_view zone_gap;  // a space before the zone, as some sites write it
  bool zone_colon = true;     // +01:00 rather than +0100
  bool zone_minutes = true;   // +01:00 rather than +01
  bool lower_z = false;
};

// Eats the text from the front, one part at a time, and gives nothing when a part is malformed or
// something is left over. "T08:15:30.250+0100" yields separator T, seconds, three fraction digits
// and an offset without a colon.
std::optional<TimeForm> time_form(std::string_view text) {
  TimeForm form;
  if (text.empty() || (text[0] != 'T' && text[0] != 't' && text[0] != ' ')) return std::nullopt;
  form.separator = text[0];
  text.remove_prefix(1);
  if (!is_digits(text, 0, 2) || text.size() < 5 || text[2] != ':' || !is_digits(text, 3, 2))
    return std::nullopt;
  text.remove_prefix(5);
  // Seconds are optional. A colon without two digits after it stays in the text, and the zone
  // check below then rejects it.
  if (text.size() >= 3 && text[0] == ':' && is_digits(text, 1, 2)) {
    form.seconds = true;
    text.remove_prefix(3);
    if (text.size() >= 2 && text[0] == '.' && is_digits(text, 1, 1)) {
      // The condition above has already seen the first digit, so counting starts at one.
      size_t digits = 1;
      while (is_digits(text, 1 + digits, 1)) ++digits;
      form.fraction_digits = digits;
      text.remove_prefix(1 + digits);
    }
  }
  if (text.empty()) return form;
  if (text.front() == ' ') {
    form.zone_gap = text.substr(0, 1);
    text.remove_prefix(1);
  }
  // A gap is accepted only before a numeric offset: " Z" skips this branch and fails the sign
  // check below.
  if (form.zone_gap.empty() && (text == "Z" || text == "z")) {
    form.zone = Zone::Utc;
    form.lower_z = text == "z";
    return form;
  }
  if (text.empty() || (text[0] != '+' && text[0] != '-') || !is_digits(text, 1, 2))
    return std::nullopt;
  form.zone = Zone::Offset;
  // Skips the sign and the two hour digits; what remains decides between +01, +01:00 and +0100.
  const std::string_view minutes = text.substr(3);
  if (minutes.empty()) {
    form.zone_minutes = false;
  } else if (minutes.size() == 3 && minutes[0] == ':' && is_digits(minutes, 1, 2)) {
    form.zone_colon = true;
  } else if (minutes.size() == 2 && is_digits(minutes, 0, 2)) {
    form.zone_colon = false;
  } else {
    return std::nullopt;
  }
  return form;
}

std::string offset_text(int offset_minutes, const TimeForm& form) {
  const char sign = offset_minutes < 0 ? '-' : '+';
  // Working on the magnitude keeps hours and minutes positive, so -90 gives 1 and 30 behind a '-',
  // not two negative numbers.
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
  // from_chars does not check the layout, so the fields are read only once the digits and dashes
  // are known to be in place. Otherwise the epoch date stands.
  if (has_date_at(now.date, 0)) {
    const char* text = now.date.data();
    std::from_chars(text, text + 4, year);
    std::from_chars(text + 5, text + 7, month);
    std::from_chars(text + 8, text + 10, day);
  }
  const sys_days local_day{
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
  // The result may be negative or exceed a day: 23:30 at -120 gives 1530 minutes, which the day
  // split below turns into 01:30 on the next day.
  const minutes local_minutes =
      hours{now.hour} + std::chrono::minutes{now.minute - now.utc_offset_minutes};
  const sys_time<std::chrono::minutes> utc = local_day + local_minutes;
  // floor, unlike a truncating cast, keeps the remainder between 0 and 1439 for times before
  // midnight too.
  const sys_days utc_day = floor<days>(utc);
  const year_month_day ymd{utc_day};
  return {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())),
          static_cast<int>((utc - utc_day).count())};
}

std::string date_time_text(const LocalTime& now, const TimeForm& form) {
  std::string date = now.date;
  int hour = now.hour;
  int minute = now.minute;
  // Date, hour and minute must change together, because the shift to UTC can cross midnight.
  if (form.zone == Zone::Utc) {
    const auto [utc_date, utc_minutes] = utc_of(now);
    date = utc_date;
    hour = utc_minutes / 60;
    minute = utc_minutes % 60;
  }
  std::string out = fmt::format("{}{}{:02}:{:02}", date, form.separator, hour, minute);
  if (form.seconds) out += fmt::format(":{:02}", now.second);
  if (form.fraction_digits > 0) out += "." + std::string(form.fraction_digits, '0');
  out += form.zone_gap;
  if (form.zone == Zone::Utc) out += form.lower_z ? "z" : "Z";
  if (form.zone == Zone::Offset) out += offset_text(now.utc_offset_minutes, form);
  return out;
}

// One line of text without its line end, and where the next one starts.
struct Line {
  std::string_view text;
  size_t next = 0;
};

// The returned text drops "\n" or "\r\n" but `next` lies beyond it, so the bytes between the two
// are the line end. A last line without one has `next` at the text's size.
Line line_at(std::string_view text, size_t pos) {
  const size_t end = text.find('\n', pos);
  std::string_view line =
      text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {line, end == std::string_view::npos ? text.size() : end + 1};
}

std::string_view trim_blanks_right(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view trim_blanks_left(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Where the lines of a front matter lie in a post's text.
struct FrontMatterLines {
  size_t begin = 0;  // the first line after the opening fence
  size_t end = 0;    // the closing fence
  char separator = ':';
  // The opening fence's own line end, used again for an added draft line so that it matches the
  // file.
  std::string_view line_end;
};

// Skips a byte order mark and blank lines; the first line with content must then be a fence, or
// there is no front matter. A fence that is never closed also gives nothing.
std::optional<FrontMatterLines> find_front_matter_lines(std::string_view text) {
  size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    const std::string_view fence = trim_blanks_right(line.text);
    if (fence.empty()) {
      pos = line.next;
      continue;
    }
    if (fence != "---" && fence != "+++") return std::nullopt;
    FrontMatterLines found;
    found.separator = fence == "---" ? ':' : '=';
    // Measured from the untrimmed line, so blanks after the fence are not taken for part of the
    // line end.
    found.line_end = text.substr(pos + line.text.size(), line.next - pos - line.text.size());
    // No line end means that the text stops at the opening fence, so no closing one can follow.
    if (found.line_end.empty()) return std::nullopt;
    found.begin = line.next;
    for (size_t at = found.begin; at < text.size();) {
      const Line inner = line_at(text, at);
      // The closing fence must be the same as the opening one: "+++" does not close "---".
      if (trim_blanks_right(inner.text) == fence) {
        found.end = at;
        return found;
      }
      at = inner.next;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Where the value of a top-level `key` starts in `line`, when the line sets that key.
std::optional<size_t> value_start(std::string_view line, std::string_view key, char separator) {
  // The key must stand at the very start, so indented, nested keys do not match. The separator
  // check then rules out longer names: "dateline: x" leaves "line: x" for the key "date".
  if (!line.starts_with(key)) return std::nullopt;
  const std::string_view rest = trim_blanks_left(line.substr(key.size()));
  if (rest.empty() || rest.front() != separator) return std::nullopt;
  // What is left after the blanks is counted back from the line's end: "date:  2024" has 11
  // characters, 4 remain, so the value starts at 7.
  return line.size() - trim_blanks_left(rest.substr(1)).size();
}

// The length of the value at the start of `rest`: a quoted string through its closing
// quote, otherwise everything before a comment and trailing blanks.
size_t value_length(std::string_view rest) {
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    // Searching from 1 skips the opening quote. A '#' inside quotes stays in the value, and an
    // unclosed quote falls through to the plain rule.
    const size_t close = rest.find(rest.front(), 1);
    if (close != std::string_view::npos) return close + 1;
  }
  // A '#' needs a blank before it to start a comment, so "a#b # c" has the value "a#b". When none
  // is found, npos makes substr take the whole rest.
  const size_t comment = rest.find(" #");
  return trim_blanks_right(rest.substr(0, comment)).size();
}

// `value` with the text inside its quotes replaced by `inner`.
std::string requoted(std::string_view value, std::string_view inner) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return fmt::format("{}{}{}", value.front(), inner, value.back());
  return std::string(inner);
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string restamped_date(std::string_view value, const LocalTime& now) {
  const std::string_view inner = unquoted(value);
  // A bare date is exactly kDateLength long and fails this test, so it gets today's bare date, as
  // does a date followed by a time that time_form rejects.
  if (inner.size() > kDateLength && has_date_at(inner, 0))
    if (const auto form = time_form(inner.substr(kDateLength)))
      return requoted(value, date_time_text(now, *form));
  return requoted(value, now.date);
}

std::string generator_published_text(std::string_view text, const LocalTime& now, DraftFlag flag) {
  const auto lines = find_front_matter_lines(text);
  if (!lines) return std::string(text);
  const char sep = lines->separator;
  // Everything through the opening fence's line is copied first, including a byte order mark and
  // leading blank lines.
  std::string out(text.substr(0, lines->begin));
  bool has_draft = false;
  for (size_t pos = lines->begin; pos < lines->end;) {
    const Line line = line_at(text, pos);
    std::optional<std::string> value;
    size_t start = 0;
    if (const auto at = value_start(line.text, "status", sep)) {
      start = *at;
      const std::string_view old = line.text.substr(start, value_length(line.text.substr(start)));
      // Another status leaves `value` unset, so its line is copied unchanged below.
      if (unquoted(old) == "draft") value = requoted(old, "published");
    } else if (const auto at = value_start(line.text, "date", sep)) {
      start = *at;
      value = restamped_date(line.text.substr(start, value_length(line.text.substr(start))), now);
    } else if (const auto at = value_start(line.text, "draft", sep)) {
      has_draft = true;
      start = *at;
      if (flag == DraftFlag::Clear) value = "false";
    }
    if (!value) {
      out.append(text.substr(pos, line.next - pos));
    } else {
      // The old value's length marks where the tail begins, so comments and line ends survive: in
      // "status: draft # wip" the value starts at 8 and is 5 long, and " # wip" is copied after
      // "published".
      const std::string_view old = line.text.substr(start, value_length(line.text.substr(start)));
      // An empty value still needs the blank after its separator.
      const bool bare_separator = start > 0 && line.text[start - 1] == sep;
      out.append(line.text.substr(0, start));
      if (bare_separator) out += ' ';
      out.append(*value);
      out.append(text.substr(pos + start + old.size(), line.next - pos - start - old.size()));
    }
    pos = line.next;
  }
  if (flag == DraftFlag::Clear && !has_draft)
    out += fmt::format("draft{} false{}", sep == ':' ? ":" : " =", lines->line_end);
  // The closing fence and the post's body follow byte for byte.
  out.append(text.substr(lines->end));
  return out;
}

std::string dated_post_name(std::string_view relative_name, std::string_view date) {
  const size_t slash = relative_name.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = relative_name.substr(name_start);
  // An old date prefix is replaced, not stacked: "sub/2023-01-01-x.md" published on 2024-03-05
  // becomes "sub/2024-03-05-x.md". A name that is nothing but the prefix keeps it.
  if (name.size() > kDateLength + 1 && has_date_at(name, 0) && name[kDateLength] == '-')
    name.remove_prefix(kDateLength + 1);
  return fmt::format("{}{}-{}", relative_name.substr(0, name_start), date, name);
}

}  // namespace quillmoor
