/*
 * Turns a broken property into a report on stderr and an abort, and gives fuzz targets their place
 * on disk. The root folder is a function-local static, so the first fresh_folder call creates it
 * and later calls reuse it. abort() runs no destructors, so a failed run leaves that folder
 * behind.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unicode/utf.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillmoor::fuzz {

namespace {

namespace fs = std::filesystem;

// Shows a value with its control characters and non-ASCII bytes escaped, so that the report
// stays on one line.
void print_escaped(const char* label, std::string_view text) {
  std::fprintf(stderr, "  %s (%zu bytes): \"", label, text.size());
  for (const char c : text.substr(0, 400)) {
    // Without the cast, a signed char such as 0xC3 would widen to a negative int and print as
    // ffffffc3.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", byte);
    }
  }
  std::fprintf(stderr, text.size() > 400 ? "\"...\n" : "\"\n");
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillmoor-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    m_path = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

void property_failed(const char* property, std::string_view got, std::string_view expected) {
  std::fprintf(stderr, "\n==== property broken: %s\n", property);
  // One empty value still prints both, since got "" against expected "a" is a real difference.
  if (!got.empty() || !expected.empty()) {
    print_escaped("got", got);
    print_escaped("expected", expected);
  }
  std::fflush(stderr);
  std::abort();
}

bool has_no_noncharacter(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i itself and yields a negative c for ill-formed bytes, which doesn't count
    // as a noncharacter.
    U8_NEXT(text.data(), i, length, c);
    if (U_IS_UNICODE_NONCHAR(c)) return false;
  }
  return true;
}

const std::string& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path();
}

std::string fresh_folder(std::string_view name) {
  // The name must be relative: an absolute one would replace the scratch path, and remove_all
  // would delete there.
  const fs::path path = fs::path(scratch_folder()) / name;
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path, ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), ec.message().c_str());
    std::abort();
  }
  return path.string();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so the test below also catches late write errors.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

}  // namespace quillmoor::fuzz
