#include "state/local_date.h"

#include <time.h>

namespace quillmoor {

std::string today_local_date() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) return "1970-01-01";
  char text[16];
  const size_t len = ::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, len);
}

}  // namespace quillmoor
