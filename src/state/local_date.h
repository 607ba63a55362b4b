#pragma once

#include <string>

namespace quillmoor {

// Today's date in the local time zone as YYYY-MM-DD, the form written into post files.
std::string today_local_date();

// Where the views get the date they stamp on posts: a service, so that start-up hands in
// the system's and a test may hand in a day of its own.
class Clock {
 public:
  virtual ~Clock() = default;
  // Today as YYYY-MM-DD.
  virtual std::string today() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::string today() const override { return today_local_date(); }
};

}  // namespace quillmoor
