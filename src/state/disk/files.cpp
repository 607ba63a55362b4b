#include "state/disk/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "state/text/text.h"

namespace quillmoor {

namespace {

// Larger files are refused rather than read: no post comes near this, and a hostile file
// (or a device behind a link) must not exhaust memory.
constexpr size_t kMaxFileSize = size_t{256} << 20;

int open_for_reading(int dir_fd, const char* name, int flags = 0) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now, reporting the error a late write-back may only show here.
  int close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

// Reads everything from an open file with as few system calls as its size allows: one
// read for a regular file that does not change meanwhile.
Result<std::string> read_all(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > kMaxFileSize)
    return std::unexpected(os_error(EFBIG));

  std::string out;
  size_t size = 0;
  size_t capacity = regular ? static_cast<size_t>(st.st_size) + 1 : 4096;
  int err = 0;
  bool at_end = false;
  while (!at_end && err == 0) {
    out.resize_and_overwrite(capacity, [&](char* buf, size_t cap) {
      while (size < cap) {
        const ssize_t got = ::read(fd, buf + size, cap - size);
        if (got < 0) {
          if (errno == EINTR) continue;
          err = errno;
          break;
        }
        if (got == 0) {
          at_end = true;
          break;
        }
        const bool short_read = static_cast<size_t>(got) < cap - size;
        size += static_cast<size_t>(got);
        // A regular file returns less than asked for only at its end.
        if (regular && short_read) {
          at_end = true;
          break;
        }
      }
      return size;
    });
    if (!at_end && err == 0) {
      if (capacity > kMaxFileSize) return std::unexpected(os_error(EFBIG));
      capacity *= 2;
    }
  }
  if (err != 0) return std::unexpected(os_error(err));
  return out;
}

Result<std::string> read_at(int dir_fd, const char* name, int flags = 0) {
  Fd fd(open_for_reading(dir_fd, name, flags));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  return read_all(fd.get());
}

Done write_all(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  return {};
}

// The process's file mode creation mask. Reading it through umask() would change it for a
// moment under every other thread; the kernel reports it in /proc.
mode_t current_umask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string folder_of(std::string_view path) {
  const std::string_view parent = path_parent(path);
  return parent.empty() ? std::string(".") : std::string(parent);
}

// The names of our temporary files: the prefix, six random characters, the suffix.
constexpr std::string_view kTempPrefix = ".quillmoor-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomChars = 6;

bool is_temporary_name(std::string_view name) {
  return name.size() == kTempPrefix.size() + kTempRandomChars + kTempSuffix.size() &&
         name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

// Writes `content` to a new temporary file in `folder`, flushed to the disk, and returns
// its path. The temporary file is gone again when this fails.
Result<std::string> write_temporary(const std::string& folder, std::string_view content,
                                    unsigned mode, ModeFilter filter) {
  constexpr std::string_view kSuffix = kTempSuffix;
  std::string tmp = join_path(folder, kTempPrefix);
  tmp.append(kTempRandomChars, 'X');
  tmp += kSuffix;
  // mkostemps makes the file with O_EXCL under a fresh name, readable and writable by the
  // owner only.
  const int raw_fd = ::mkostemps(tmp.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (raw_fd < 0) return std::unexpected(os_error(errno));

  Fd fd(raw_fd);
  auto fail_and_remove = [&](int err) {
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err));
  };
  const mode_t wanted = filter == ModeFilter::Exact ? mode : mode & ~current_umask();
  if (::fchmod(fd.get(), wanted) != 0) return fail_and_remove(errno);
  if (auto written = write_all(fd.get(), content); !written) {
    ::unlink(tmp.c_str());
    return std::unexpected(written.error());
  }
  if (::fsync(fd.get()) != 0) return fail_and_remove(errno);
  if (const int err = fd.close(); err != 0) return fail_and_remove(err);
  return tmp;
}

bool link_unsupported(int err) {
  return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// Creates `path` with O_EXCL and writes into it directly: the last resort on file systems
// that can neither rename without replacing nor make hard links.
Result<bool> create_in_place(const std::string& path, std::string_view content) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(os_error(errno));
  }
  Done done = write_all(fd.get(), content);
  if (done && ::fsync(fd.get()) != 0) done = std::unexpected(os_error(errno));
  if (const int err = fd.close(); done && err != 0) done = std::unexpected(os_error(err));
  if (!done) {
    ::unlink(path.c_str());
    return std::unexpected(done.error());
  }
  return true;
}

}  // namespace

Error os_error(int err) {
  return Error(std::generic_category().message(err));
}

std::string join_path(std::string_view base, std::string_view rest) {
  if (base.empty() || (!rest.empty() && rest.front() == '/')) return std::string(rest);
  std::string out;
  out.reserve(base.size() + 1 + rest.size());
  out.append(base);
  if (out.back() != '/') out += '/';
  out.append(rest);
  return out;
}

std::string_view path_file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view path_parent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::optional<std::string_view> file_extension(std::string_view file_name) {
  if (file_name == "..") return std::nullopt;
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string sidecar_path(std::string_view post_path) {
  const std::string_view name = path_file_name(post_path);
  const auto ext = file_extension(name);
  std::string out(post_path.substr(0, name.data() + name.size() - post_path.data()));
  if (ext) {
    out.resize(out.size() - ext->size());
  } else {
    out += '.';
  }
  out += "social.json";
  return out;
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Result<std::string> read_file(const std::string& path) {
  return read_at(AT_FDCWD, path.c_str());
}

Result<std::string> read_text_file(const std::string& path) {
  auto text = read_file(path);
  if (text && !is_valid_utf8(*text)) return std::unexpected(Error("The file is not UTF-8 text"));
  return text;
}

std::optional<std::string> real_location(const std::string& path) {
  std::error_code error;
  auto real = std::filesystem::weakly_canonical(path, error);
  if (error || !real.is_absolute()) return std::nullopt;
  return real.string();
}

bool is_within(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

namespace {

// The kernel's views of processes, devices and itself: nothing a post may be.
bool in_system_tree(std::string_view real) {
  return std::ranges::any_of(std::array<std::string_view, 3>{"/proc", "/sys", "/dev"},
                             [real](std::string_view tree) { return is_within(real, tree); });
}

}  // namespace

FolderBounds::FolderBounds(const std::string& folder) {
  if (auto real = real_location(folder); real && !in_system_tree(*real)) m_root = std::move(*real);
}

std::optional<std::string> FolderBounds::real_inside(const std::string& path) const {
  if (m_root.empty()) return std::nullopt;
  auto real = real_location(path);
  if (!real || !is_within(*real, m_root) || in_system_tree(*real)) return std::nullopt;
  return real;
}

Done FolderBounds::check(const std::string& path) const {
  if (holds(path)) return {};
  return std::unexpected(outside_project_error(path));
}

Error outside_project_error(std::string_view path) {
  return Error(fmt::format("{} leads outside the project folder", path));
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Done create_directories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(Error(ec.message()));
  // An existing file of that name is not a folder, though no step above failed.
  if (!is_directory(path)) return std::unexpected(os_error(ENOTDIR));
  return {};
}

Done write_file_atomic(const std::string& path, std::string_view content, unsigned mode,
                       ModeFilter filter) {
  auto tmp = write_temporary(folder_of(path), content, mode, filter);
  if (!tmp) return std::unexpected(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp->c_str());
    return std::unexpected(os_error(err));
  }
  sync_folder(folder_of(path));
  spdlog::debug("Wrote {} ({} bytes)", log_text(path), content.size());
  return {};
}

Done overwrite_file(const std::string& path, std::string_view content) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  return write_file_atomic(path, content, st.st_mode & 07777, ModeFilter::Exact);
}

Result<bool> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    // Where the file system cannot rename without replacing, a hard link claims the new
    // name just as safely before the old one goes.
    if (link_unsupported(err)) {
      if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
      } else if (::unlink(from.c_str()) != 0) {
        // The old name cannot go (a folder that refuses changes): nothing moves.
        err = errno;
        ::unlink(to.c_str());
      } else {
        err = 0;
      }
    }
    if (err == EEXIST) return false;
    if (err != 0) return std::unexpected(os_error(err));
  }
  sync_folder(folder_of(to));
  sync_folder(folder_of(from));
  spdlog::debug("Moved {} to {}", log_text(from), log_text(to));
  return true;
}

Result<bool> create_file_exclusive(const std::string& path, std::string_view content) {
  if (path_exists(path)) return false;
  auto tmp = write_temporary(folder_of(path), content, 0666, ModeFilter::Umask);
  if (!tmp) return std::unexpected(tmp.error());

  // Renaming without replacing puts the finished file in place in one step; where the file
  // system cannot, a hard link does the same, and O_EXCL is the last resort.
  auto created = [&] {
    sync_folder(folder_of(path));
    spdlog::debug("Created {} ({} bytes)", log_text(path), content.size());
    return true;
  };
  if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
    return created();
  int err = errno;
  if (link_unsupported(err)) {
    if (::link(tmp->c_str(), path.c_str()) == 0) {
      ::unlink(tmp->c_str());
      return created();
    }
    err = errno;
    if (link_unsupported(err) || err == EMLINK) {
      ::unlink(tmp->c_str());
      auto in_place = create_in_place(path, content);
      if (in_place && *in_place) return created();
      return in_place;
    }
  }
  ::unlink(tmp->c_str());
  if (err == EEXIST) return false;
  return std::unexpected(os_error(err));
}

Done remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error(errno));
  spdlog::debug("Removed {}", log_text(path));
  return {};
}

void sync_folder(const std::string& folder) {
  // The rename itself has happened; a folder that cannot be flushed (some file systems
  // refuse) leaves it as durable as the system makes it, which is no reason to fail.
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

void remove_stale_temporaries(const std::string& folder,
                              std::chrono::system_clock::time_point older_than) {
  const auto dir = Directory::open(folder);
  if (!dir) return;
  const auto limit =
      std::chrono::duration_cast<std::chrono::seconds>(older_than.time_since_epoch()).count();
  for (const std::string& name : dir->names()) {
    if (!is_temporary_name(name)) continue;
    const std::string path = join_path(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit)
      ::unlink(path.c_str());
  }
}

std::uint64_t content_hash(std::string_view bytes) {
  // FNV-1a: small, and stable across runs and builds.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

Result<FileStamp> stamp_file(const std::string& path) {
  Fd fd(open_for_reading(AT_FDCWD, path.c_str()));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  auto bytes = read_all(fd.get());
  if (!bytes) return std::unexpected(bytes.error());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno));
  return FileStamp{
      .size = bytes->size(),
      .modified_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
      .hash = content_hash(*bytes)};
}

bool changed_since(const std::string& path, const FileStamp& expected) {
  auto now = stamp_file(path);
  return now && *now != expected;
}

Error file_changed_error() {
  return Error("the file changed on disk since it was opened");
}

std::optional<Directory> Directory::open(const std::string& path, const FolderBounds* within) {
  std::string real;
  if (within) {
    auto inside = within->real_inside(path);
    if (!inside) return std::nullopt;
    real = std::move(*inside);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  return Directory(fd, within, std::move(real));
}

Directory::Directory(Directory&& other) noexcept
    : m_fd(other.m_fd), m_within(other.m_within), m_real(std::move(other.m_real)) {
  other.m_fd = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    m_within = other.m_within;
    m_real = std::move(other.m_real);
    other.m_fd = -1;
  }
  return *this;
}

bool Directory::link_stays_inside(const char* name) const {
  struct stat st;
  return m_within && ::fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
         m_within->holds(join_path(m_real, name));
}

Directory::~Directory() {
  if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::string> Directory::names() const {
  std::vector<std::string> out;
  // A second open of the folder gets its own read position, so listing twice works.
  const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return out;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

std::optional<std::string> Directory::read_text(const char* name) const {
  // With bounds, a link is followed only once it is known to stay inside them.
  auto text = read_at(m_fd, name, m_within ? O_NOFOLLOW : 0);
  if (!text && link_stays_inside(name)) text = read_at(m_fd, name);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::optional<Directory> Directory::open_folder(const char* name) const {
  int fd;
  do {
    fd = ::openat(m_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  return Directory(fd, m_within, m_within ? join_path(m_real, name) : std::string());
}

std::optional<uint64_t> Directory::regular_file_size(const char* name) const {
  const auto key = regular_file_key(name);
  if (!key) return std::nullopt;
  return key->size;
}

std::optional<FileKey> Directory::regular_file_key(const char* name) const {
  struct stat st;
  // With bounds, a plain file is told by one call, as without; only a link costs more.
  const int follow = m_within ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(m_fd, name, &st, follow) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode) &&
      (!m_within->holds(join_path(m_real, name)) || ::fstatat(m_fd, name, &st, 0) != 0))
    return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  constexpr std::int64_t kNs = 1'000'000'000;
  return FileKey{.size = static_cast<std::uint64_t>(st.st_size),
                 .inode = static_cast<std::uint64_t>(st.st_ino),
                 .modified_ns = st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
                 .changed_ns = st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
}

}  // namespace quillmoor
