#pragma once

// LinkedIn post files as the program writes them, for the LinkedIn screen tests.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace quillmoor {

inline std::string linkedin_file(std::string_view topic, std::string_view date,
                                 std::string_view body, std::string_view status = "draft",
                                 std::string_view lang = "fr") {
  return fmt::format("---\ntopic: \"{}\"\ndate: \"{}\"\nlang: \"{}\"\nstatus: \"{}\"\n---\n\n{}",
                     topic, date, lang, status, body);
}

}  // namespace quillmoor
