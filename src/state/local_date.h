#pragma once

#include <string>

namespace quillmoor {

// Today's date in the local time zone as YYYY-MM-DD, the form written into post files.
std::string today_local_date();

// A moment as the local clock shows it: enough to write a date-time in any of the forms
// front matter uses, with or without its zone.
struct LocalTime {
  std::string date;            // YYYY-MM-DD
  int hour = 0;                // 0-23
  int minute = 0;              // 0-59
  int second = 0;              // 0-60
  int utc_offset_minutes = 0;  // east of UTC

  bool operator==(const LocalTime&) const = default;
};

// The local moment now.
LocalTime local_time_now();

// Where the views get the date they stamp on posts: a service, so that start-up hands in
// the system's and a test may hand in a day of its own.
class Clock {
 public:
  virtual ~Clock() = default;
  // Today as YYYY-MM-DD.
  virtual std::string today() const = 0;
  // The moment now, dated `today()`.
  virtual LocalTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::string today() const override { return today_local_date(); }
  LocalTime now() const override { return local_time_now(); }
};

}  // namespace quillmoor
