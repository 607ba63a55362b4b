#pragma once

// What the lists remember of the post files between loads: for each file, the values its
// front matter gave, under the file's size, times and inode. A file whose key still matches
// is not read again; any other is, and the cache is never trusted over the file. The cache
// lives in one file per project in the user's cache folder, written atomically after a load
// that read anything new; a cache file that cannot be read or makes no sense is ignored.

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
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
  // Remembers the values read from the file at `path`. Every file listed is remembered, so
  // that one gone since is known; but one that changed in the last moments, or whose values
  // the cache does not keep, or with `OnlyThatItIsListed`, is remembered with a key no file
  // has: it is read again next time, and `holds` never answers yes for it.
  enum class Remember { Values, OnlyThatItIsListed };
  void store(const std::string& path, const FileKey& key, const CachedValues& values,
             Remember what = Remember::Values);
  // `find` and `store` may be called from several threads at once.
  // Writes the cache back when this load changed it: a file read anew, or one gone.
  void save();

  // Which write of the cache file this is: the one read, or after `save` the file as it
  // now stands; 0 for none. What is kept beside the cache names it, so that it is never
  // taken with another write.
  std::uint64_t generation() const { return m_generation; }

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
  std::uint64_t m_generation = 0;
  // The bytes before the generation: the magic and the project folder.
  std::size_t m_header_size = 0;
  // The records this load read anew, in the cache file's form, after its header.
  std::string m_new;
};

// The keys alone that the cache file of a project remembers, read in pieces: the check of
// every file against the cache holds far less than the cache itself.
class RememberedKeys {
 public:
  // Nothing when the project has no usable cache file, or when a stop is asked for.
  static std::optional<RememberedKeys> read(const std::string& cache_folder,
                                            const std::string& project_folder,
                                            std::stop_token stop = {});

  // Whether the file at `path` still has the key the cache file remembers for it.
  bool holds(const std::string& path, const FileKey& key) const;
  // Whether the cache file remembers the file at `path` at all.
  bool remembers(const std::string& path) const;
  // How many files the cache file remembers directly inside `folder`: a folder where fewer
  // of them are found has lost some.
  std::size_t count_in(const std::string& folder) const;

 private:
  std::string_view inside(std::string_view path) const;
  // A remembered file, known by the hash of its path inside the project: the paths
  // themselves are not kept, so that a check of 100,000 files holds 40 bytes for each.
  struct Remembered {
    std::uint64_t hash;
    FileKey key;
  };
  const Remembered* find(std::string_view path) const;

  std::string m_prefix;
  std::vector<Remembered> m_files;  // by hash, each hash once
  // The number of remembered files of each folder, by the hash of its path inside the
  // project.
  std::unordered_map<std::uint64_t, std::size_t> m_folders;
};

// The generation of the cache file of the project in `project_folder` (see
// `ListCache::generation`), read from its first bytes alone; 0 when there is none.
std::uint64_t list_cache_generation(const std::string& cache_folder,
                                    const std::string& project_folder);

}  // namespace quillmoor
