#pragma once

// The pieces of the program's own binary cache files: numbers in the machine's byte order
// and texts after their length, read back with every read checked against the end.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace quillmoor {

inline void put_u32(std::string& out, std::uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void put_u64(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Reads a cache file's parts in order; any read past the end marks it failed.
class RecordReader {
 public:
  RecordReader(std::string_view bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}

  template <class T>
  T number() {
    T value{};
    if (m_bytes.size() - m_at < sizeof value) {
      m_failed = true;
      return value;
    }
    std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  std::string_view text(std::uint32_t size) {
    if (m_bytes.size() - m_at < size) {
      m_failed = true;
      return {};
    }
    const std::string_view out = m_bytes.substr(m_at, size);
    m_at += size;
    return out;
  }
  std::string_view text() { return text(number<std::uint32_t>()); }
  bool failed() const { return m_failed; }
  bool done() const { return m_failed || m_at == m_bytes.size(); }
  std::size_t at() const { return m_at; }

 private:
  std::string_view m_bytes;
  std::size_t m_at;
  bool m_failed = false;
};

// The first `size` bytes of the file at `path`: fewer when it is shorter, none when it
// cannot be read. Enough to tell whether a cache file is the one wanted.
inline std::string read_file_start(const std::string& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// A file's bytes mapped read-only, for as long as the object lives: a large cache file is
// decoded from the page cache without a copy of it on the heap. Empty when the file cannot
// be read (or is empty).
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat about {};
    if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
      void* at =
          ::mmap(nullptr, static_cast<std::size_t>(about.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at != MAP_FAILED) {
        m_data = static_cast<const char*>(at);
        m_size = static_cast<std::size_t>(about.st_size);
        ::madvise(at, m_size, MADV_SEQUENTIAL);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (m_data) ::munmap(const_cast<char*>(m_data), m_size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {m_data, m_size}; }
  // Gives back the pages of the bytes before `offset`, once they are decoded: they are read
  // again from the file if they are looked at again.
  void release_before(std::size_t offset) const {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = std::min(offset, m_size) / page * page;
    if (m_data && whole > 0) ::madvise(const_cast<char*>(m_data), whole, MADV_DONTNEED);
  }

 private:
  const char* m_data = nullptr;
  std::size_t m_size = 0;
};

}  // namespace quillmoor
