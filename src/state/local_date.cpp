#include "state/local_date.h"

#include <time.h>

namespace quillmoor {

namespace {

std::string date_text(const struct tm& local) {
  char text[16];
  const size_t len = ::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, len);
}

}  // namespace

std::string today_local_date() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) return "1970-01-01";
  return date_text(local);
}

LocalTime local_time_now() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) return LocalTime{.date = "1970-01-01"};
  return LocalTime{.date = date_text(local),
                   .hour = local.tm_hour,
                   .minute = local.tm_min,
                   .second = local.tm_sec,
                   .utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace quillmoor
