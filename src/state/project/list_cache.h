#pragma once

// What the lists remember of the post files between loads: for each file, the values its
// front matter gave, under the file's size, times and inode. A file whose key still matches
// is not read again; any other is, and the cache is never trusted over the file. The cache
// lives in one file per project in the user's cache folder, written atomically after a load
// that read anything new; a cache file that cannot be read or makes no sense is ignored.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/disk/files.h"

namespace quillmoor {

using CachedValues = std::vector<std::optional<std::string>>;

class ListCache {
 public:
  // The cache of the project in `project_folder`, read from `cache_folder`; an empty cache
  // when it has no file yet or the file is not usable, and one that keeps nothing when
  // `cache_folder` is empty.
  ListCache(std::string cache_folder, const std::string& project_folder);

  // The values remembered for the file at `path` (a path inside the project) when its key
  // is still `key`; nothing otherwise. A hit is kept for the next write.
  std::optional<CachedValues> find(const std::string& path, const FileKey& key);
  // Remembers the values read from the file at `path`.
  void store(const std::string& path, const FileKey& key, const CachedValues& values);
  // `find` and `store` may be called from several threads at once.
  // Writes the cache back when this load changed it: a file read anew, or one gone.
  void save();

 private:
  // `path` as the cache names it: inside the project folder when it is there.
  std::string_view inside(std::string_view path) const;

  std::string m_file;
  std::string m_prefix;
  std::mutex m_mutex;
  // The cache file as read, and where each path's record starts in it.
  std::string m_old;
  std::unordered_map<std::string_view, std::size_t> m_records;
  // The records of `m_old` this load found still true (start, size).
  std::vector<std::pair<std::size_t, std::size_t>> m_kept;
  bool m_changed = false;
  // The records this load read anew, in the cache file's form, after its header.
  std::string m_new;
};

}  // namespace quillmoor
