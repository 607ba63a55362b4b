#pragma once

// File helpers shared by the whole store. Paths are held as text; joining follows the usual
// rule that an absolute second part replaces the first. Every failure is returned as an
// `Error` whose text is the operating system's description of the failing operation.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quillmoor {

// The operating system's description of an errno value, as an `Error`.
Error os_error(int err);

// Path text helpers. `join_path("a", "b")` is "a/b"; an absolute `rest` replaces `base`.
std::string join_path(std::string_view base, std::string_view rest);
// The last component of a path, trailing separators ignored ("a/b.md" -> "b.md").
std::string_view path_file_name(std::string_view path);
// Everything before the last component ("a/b.md" -> "a", "b.md" -> "").
std::string_view path_parent(std::string_view path);
// The extension of a file name: the text after its last dot, unless the dot is the first
// character ("x.md" -> "md", ".md" -> none, "x" -> none).
std::optional<std::string_view> file_extension(std::string_view file_name);
// The social sidecar of a post: the post path with its extension replaced by "social.json".
std::string sidecar_path(std::string_view post_path);
// Whether `name` is a plain file name: not empty, not "." or "..", no separator, no NUL.
bool is_plain_file_name(std::string_view name);

// Reads a whole file.
Result<std::string> read_file(const std::string& path);
// Reads a whole file that must hold UTF-8 text.
Result<std::string> read_text_file(const std::string& path);

// The real location of `path` with every link resolved; a tail that does not exist yet is
// taken as written. Nothing when `path` cannot be resolved.
std::optional<std::string> real_location(const std::string& path);
// Whether the real location `path` is `folder` or lies inside it (both from `real_location`).
bool is_within(std::string_view path, std::string_view folder);

// A folder that file operations must not leave, such as a project folder: a path lies in it
// when its real location, with every link on the way resolved, is the folder or lies inside
// it, and is not in one of the system's own trees (/proc, /sys, /dev) whatever the folder.
// A link inside the folder to a file inside it is fine. A folder whose real location cannot
// be told holds nothing.
class FolderBounds {
 public:
  explicit FolderBounds(const std::string& folder);

  bool holds(const std::string& path) const { return real_inside(path).has_value(); }
  // The real location of `path` when it lies in the folder.
  std::optional<std::string> real_inside(const std::string& path) const;
  // Nothing when `path` lies in the folder; otherwise the error that refuses it.
  Done check(const std::string& path) const;
  // The folder's real location; empty when it cannot be told.
  const std::string& root() const { return m_root; }

 private:
  std::string m_root;
};

// The error of an operation refused because its file or folder lies outside the project.
Error outside_project_error(std::string_view path);

bool is_directory(const std::string& path);
bool path_exists(const std::string& path);

// Creates a folder and its missing ancestors.
Done create_directories(const std::string& path);

// Writes `content` to `path`, replacing any file there: the text goes to a temporary file
// in the same folder that is then renamed over the target, so readers see either the old
// or the new file, never a torn one. `mode` is the new file's permission bits; with
// `ModeFilter::Exact` they are set as given instead of being filtered by the umask.
enum class ModeFilter { Umask, Exact };
Done write_file_atomic(const std::string& path, std::string_view content, unsigned mode = 0666,
                       ModeFilter filter = ModeFilter::Umask);

// Writes a new file at `path` with the same all-or-nothing guarantee, never replacing an
// existing one, even one that appears meanwhile. Returns false when the name is taken.
Result<bool> create_file_exclusive(const std::string& path, std::string_view content);

// Replaces the existing file at `path` like `write_file_atomic`, keeping its permission
// bits. Fails without writing when the file is not there.
Done overwrite_file(const std::string& path, std::string_view content);

// Renames `from` to `to` unless `to` exists, then flushes the folders to the disk. Returns
// false when the name is taken.
Result<bool> rename_no_replace(const std::string& from, const std::string& to);

// Removes one file (not a folder).
Done remove_file(const std::string& path);

// Flushes a folder's entries to the disk, so that a rename in it survives a power cut.
void sync_folder(const std::string& folder);

// Removes the temporary files our atomic writes leave behind in `folder` after a crash,
// those last changed before `older_than`. A fresh one may belong to a write under way.
void remove_stale_temporaries(const std::string& folder,
                              std::chrono::system_clock::time_point older_than);

// What a file held at one moment: enough to tell whether anything changed it since.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t hash = 0;

  bool operator==(const FileStamp&) const = default;
};

// A file as it was when it was opened.
struct OpenedFile {
  std::string path;
  FileStamp stamp;

  bool operator==(const OpenedFile&) const = default;
};

// A hash of a file's bytes, the same in every run of the program.
std::uint64_t content_hash(std::string_view bytes);

// The stamp of the file at `path` now.
Result<FileStamp> stamp_file(const std::string& path);

// Whether the file at `path` is there and no longer matches `expected`. A file that is gone
// is left to the operation that needs it to fail.
bool changed_since(const std::string& path, const FileStamp& expected);

// The error of an operation refused because its file changed since it was opened.
Error file_changed_error();

// What tells one version of a regular file from another without reading it.
struct FileKey {
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileKey&) const = default;
};

// A folder opened once so that many of its files can be listed and read without building
// a path for each.
class Directory {
 public:
  // With `within`, a folder that does not lie in it is not opened, and an entry that is a
  // link is followed only to a place inside it: nothing outside is listed or read. `within`
  // must outlive the Directory and those it opens.
  static std::optional<Directory> open(const std::string& path,
                                       const FolderBounds* within = nullptr);

  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // The names of the folder's entries in the order the system lists them, without "."
  // and "..". Empty when listing fails.
  std::vector<std::string> names() const;
  // The whole content of the entry `name`, or nothing when it cannot be read or is not
  // UTF-8 text.
  std::optional<std::string> read_text(const char* name) const;
  // The size of the entry `name` when it is a regular file, links followed; nothing for a
  // folder, a device, a pipe or a missing entry.
  std::optional<uint64_t> regular_file_size(const char* name) const;
  // The same for `FileKey`.
  std::optional<FileKey> regular_file_key(const char* name) const;
  // The entry `name` opened when it is a folder itself; nothing for a link, so that a walk
  // down the tree never leaves it nor comes round in a loop.
  std::optional<Directory> open_folder(const char* name) const;

 private:
  Directory(int fd, const FolderBounds* within, std::string real)
      : m_fd(fd), m_within(within), m_real(std::move(real)) {}
  // Whether the entry `name` is a link whose real location lies inside the bounds.
  bool link_stays_inside(const char* name) const;

  int m_fd = -1;
  const FolderBounds* m_within = nullptr;
  // The folder's real location, kept when it has bounds.
  std::string m_real;
};

}  // namespace quillmoor
