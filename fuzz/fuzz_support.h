#pragma once

// Helpers shared by the fuzz targets: a scratch folder per process, whole-file writes, and
// property checks that stop the run so that libFuzzer keeps the input as a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::fuzz {

// The input bytes as text, unchanged.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Reports a broken property with the values involved and aborts.
[[noreturn]] void property_failed(const char* property, std::string_view got = {},
                                  std::string_view expected = {});

inline void check(bool holds, const char* property) {
  if (!holds) property_failed(property);
}

inline void check_equal(std::string_view got, std::string_view expected, const char* property) {
  if (got != expected) property_failed(property, got, expected);
}

// A value as the front matter readers show it once the program has written it: the line
// breaks that end it never show.
inline std::string_view shown_value(std::string_view value) {
  while (value.ends_with('\n') || value.ends_with('\r')) value.remove_suffix(1);
  return value;
}

// Whether `text` holds no Unicode noncharacter (U+FDD0..U+FDEF and the last two code points
// of every plane): yaml-cpp's writer puts U+FFFD in their place, so such texts cannot come
// back the same from a YAML file the program writes.
bool has_no_noncharacter(std::string_view text);

// A folder of this process's own under $TMPDIR, made on first use and removed when the
// process ends normally.
const std::string& scratch_folder();

// A fresh, empty folder inside the scratch folder; any earlier content is removed.
std::string fresh_folder(std::string_view name);

// Replaces the whole file at `path` with `bytes`; aborts when that is impossible, since a
// target that cannot set up its input tests nothing.
void write_file(const std::string& path, std::string_view bytes);

}  // namespace quillmoor::fuzz
