#include "state/project/list_cache.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <utility>

#include "state/disk/files.h"
#include "state/project/binary_records.h"
#include "state/site/front_matter.h"

namespace quillmoor {

namespace {

// The first bytes of a cache file; a change of the record layout changes the number.
constexpr std::string_view kMagic = "quillmoor list cache 3\n";
constexpr std::uint32_t kAbsent = 0xffffffffu;
// No post front matter gives this many values; more means a damaged record.
constexpr std::uint8_t kMaxValues = 32;
// The key of a file remembered without its values: no file has a size this large.
constexpr FileKey kNoFilesKey{.size = ~std::uint64_t{0}};

FileKey read_key(RecordReader& in) {
  FileKey key;
  key.size = in.number<std::uint64_t>();
  key.inode = in.number<std::uint64_t>();
  key.modified_ns = in.number<std::int64_t>();
  key.changed_ns = in.number<std::int64_t>();
  return key;
}

void put_key(std::string& out, const FileKey& key) {
  put_u64(out, key.size);
  put_u64(out, key.inode);
  put_u64(out, static_cast<std::uint64_t>(key.modified_ns));
  put_u64(out, static_cast<std::uint64_t>(key.changed_ns));
}

// Skips the values of a record, or reads them into `values` when given.
void read_values(RecordReader& in, CachedValues* values) {
  const auto count = in.number<std::uint8_t>();
  if (count > kMaxValues) {
    in.text(std::uint32_t(-1));  // fails the reader
    return;
  }
  for (std::uint8_t i = 0; i < count && !in.failed(); ++i) {
    const auto size = in.number<std::uint32_t>();
    if (size == kAbsent) {
      if (values) values->emplace_back();
      continue;
    }
    if (size > kMaxFrontMatterValueSize) {
      in.text(std::uint32_t(-1));  // a value the lists never hold: a damaged record
      return;
    }
    const std::string_view text = in.text(size);
    if (values) values->emplace_back(std::string(text));
  }
}

std::string header(const std::string& project_folder) {
  std::string out(kMagic);
  put_text(out, project_folder);
  return out;
}

}  // namespace

ListCache::ListCache(std::string cache_folder, const std::string& project_folder) {
  if (cache_folder.empty()) return;
  m_file = join_path(cache_folder, fmt::format("lists-{:016x}.bin", content_hash(project_folder)));
  m_new = header(project_folder);
  m_header_size = m_new.size();
  const std::size_t records_start = m_header_size + sizeof m_generation;
  m_prefix = project_folder + "/";
  auto bytes = read_file(m_file);
  if (!bytes || !bytes->starts_with(m_new) || bytes->size() < records_start) {
    put_u64(m_new, 0);
    return;
  }
  m_old = std::move(*bytes);
  RecordReader in(m_old, m_new.size());
  m_generation = in.number<std::uint64_t>();
  put_u64(m_new, 0);
  std::unordered_map<std::string_view, std::size_t> records;
  while (!in.done()) {
    const std::size_t start = in.at();
    const std::string_view path = in.text();
    read_key(in);
    read_values(in, nullptr);
    if (!in.failed()) records.emplace(path, start);
  }
  if (in.failed()) {
    spdlog::info("The lists' cache {} is damaged; reading every post", m_file);
    m_old.clear();
    m_generation = 0;
    return;
  }
  m_records = std::move(records);
}

std::string_view ListCache::inside(std::string_view path) const {
  if (path.starts_with(m_prefix)) path.remove_prefix(m_prefix.size());
  return path;
}

std::optional<CachedValues> ListCache::find(const std::string& path, const FileKey& key) {
  const std::lock_guard lock(m_mutex);
  const auto it = m_records.find(inside(path));
  if (it == m_records.end()) return std::nullopt;
  RecordReader in(m_old, it->second);
  in.text();
  if (read_key(in) != key) return std::nullopt;
  CachedValues values;
  read_values(in, &values);
  if (in.failed()) return std::nullopt;
  m_kept.emplace_back(it->second, in.at() - it->second);
  return values;
}

void ListCache::store(const std::string& path, const FileKey& key, const CachedValues& values,
                      Remember what) {
  if (m_file.empty()) return;
  // A value longer than the front matter reader gives (the text of a long LinkedIn post) is
  // read again next time rather than remembered.
  const auto too_long = [](const std::optional<std::string>& value) {
    return value && value->size() > kMaxFrontMatterValueSize;
  };
  // A file changed in the last moments may change again within the same tick of a coarse
  // clock, keeping its key: it is read again next time rather than remembered.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  constexpr std::int64_t kSettledNs = 2'000'000'000;
  const bool settled =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - key.modified_ns >=
      kSettledNs;
  const bool keep_values = what == Remember::Values && settled && values.size() <= kMaxValues &&
                           !std::ranges::any_of(values, too_long);
  const std::lock_guard lock(m_mutex);
  if (!keep_values) {
    // Remembered so already: the cache file need not change for it.
    if (const auto it = m_records.find(inside(path)); it != m_records.end()) {
      RecordReader in(m_old, it->second);
      in.text();
      if (read_key(in) == kNoFilesKey) {
        read_values(in, nullptr);
        if (!in.failed()) {
          m_kept.emplace_back(it->second, in.at() - it->second);
          return;
        }
      }
    }
  }
  put_text(m_new, inside(path));
  put_key(m_new, keep_values ? key : kNoFilesKey);
  m_new.push_back(static_cast<char>(keep_values ? values.size() : 0));
  if (keep_values) {
    for (const auto& value : values) {
      if (value)
        put_text(m_new, *value);
      else
        put_u32(m_new, kAbsent);
    }
  }
  m_changed = true;
}

void ListCache::save() {
  if (m_file.empty() || (!m_changed && m_kept.size() == m_records.size())) return;
  for (const auto& [start, size] : m_kept) m_new.append(m_old, start, size);
  const std::string folder(path_parent(m_file));
  if (auto made = create_directories(folder); !made) {
    spdlog::warn("Could not create the cache folder {}: {}", folder, made.error().text);
    m_generation = 0;
    return;
  }
  // Each write is told apart from every other, so that what was kept beside an earlier one
  // is never taken with this one.
  const std::uint64_t generation =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      (std::uint64_t{std::random_device{}()} << 32);
  std::memcpy(m_new.data() + m_header_size, &generation, sizeof generation);
  if (auto written = write_file_atomic(m_file, m_new, 0600, ModeFilter::Exact); !written) {
    spdlog::warn("Could not write the lists' cache {}: {}", m_file, written.error().text);
    m_generation = 0;
    return;
  }
  m_generation = generation;
}

std::optional<RememberedKeys> RememberedKeys::read(const std::string& cache_folder,
                                                   const std::string& project_folder,
                                                   std::stop_token stop) {
  if (cache_folder.empty()) return std::nullopt;
  const std::string file =
      join_path(cache_folder, fmt::format("lists-{:016x}.bin", content_hash(project_folder)));
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string bytes;
  std::size_t at = 0;
  // Drops what was read and appends the next piece; false at the end of the file.
  const auto more = [&] {
    bytes.erase(0, at);
    at = 0;
    const std::size_t kept = bytes.size();
    bytes.resize(kept + kPiece);
    in.read(bytes.data() + kept, static_cast<std::streamsize>(kPiece));
    bytes.resize(kept + static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes.size() > kept;
  };
  more();
  const std::string expected = header(project_folder);
  if (!std::string_view(bytes).starts_with(expected)) return std::nullopt;
  RecordReader start(bytes, expected.size());
  if (start.number<std::uint64_t>() == 0 || start.failed()) return std::nullopt;
  at = start.at();
  RememberedKeys remembered;
  remembered.m_prefix = project_folder + "/";
  // Room for as many records as the file could hold, so that the block is not copied as it
  // grows: the pages of the room a project does not use are never touched, and cost nothing.
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(file, error);
  if (!error && file_size < std::numeric_limits<std::uint32_t>::max()) {
    // A path's length and a file's key.
    constexpr std::size_t kSmallestRecord = sizeof(std::uint32_t) + sizeof(FileKey);
    remembered.m_files.reserve(static_cast<std::size_t>(file_size) / kSmallestRecord);
  }
  while (true) {
    if (stop.stop_requested()) return std::nullopt;
    if (at == bytes.size() && !more()) {
      std::sort(remembered.m_files.begin(), remembered.m_files.end(),
                [](const Remembered& a, const Remembered& b) { return a.hash < b.hash; });
      // A path remembered twice (or two paths of one hash) cannot be told apart without
      // the paths: such a cache tells nothing, and the lists are read whole.
      const auto same = [](const Remembered& a, const Remembered& b) { return a.hash == b.hash; };
      if (std::adjacent_find(remembered.m_files.begin(), remembered.m_files.end(), same) !=
          remembered.m_files.end())
        return std::nullopt;
      return remembered;
    }
    RecordReader record(bytes, at);
    const std::string_view path = record.text();
    const FileKey key = read_key(record);
    read_values(record, nullptr);
    if (record.failed()) {
      // A record that runs past the piece goes on in the next; past the file's end, the
      // file is damaged.
      if (!more()) return std::nullopt;
      continue;
    }
    remembered.m_files.push_back({.hash = content_hash(path), .key = key});
    ++remembered.m_folders[content_hash(path_parent(path))];
    at = record.at();
  }
}

std::string_view RememberedKeys::inside(std::string_view path) const {
  if (path.starts_with(m_prefix)) path.remove_prefix(m_prefix.size());
  return path;
}

const RememberedKeys::Remembered* RememberedKeys::find(std::string_view path) const {
  // Spelled without ranges, which clang 14 cannot compile over libstdc++ 12's.
  struct ByHash {
    bool operator()(const Remembered& a, std::uint64_t b) const { return a.hash < b; }
    bool operator()(std::uint64_t a, const Remembered& b) const { return a < b.hash; }
  };
  const std::uint64_t hash = content_hash(inside(path));
  const auto it = std::lower_bound(m_files.begin(), m_files.end(), hash, ByHash{});
  return it != m_files.end() && it->hash == hash ? &*it : nullptr;
}

bool RememberedKeys::holds(const std::string& path, const FileKey& key) const {
  const Remembered* found = find(path);
  return found && found->key == key;
}

bool RememberedKeys::remembers(const std::string& path) const {
  return find(path) != nullptr;
}

std::size_t RememberedKeys::count_in(const std::string& folder) const {
  const auto it = m_folders.find(content_hash(inside(folder)));
  return it == m_folders.end() ? 0 : it->second;
}

std::uint64_t list_cache_generation(const std::string& cache_folder,
                                    const std::string& project_folder) {
  if (cache_folder.empty()) return 0;
  const std::string file =
      join_path(cache_folder, fmt::format("lists-{:016x}.bin", content_hash(project_folder)));
  const std::string expected = header(project_folder);
  const std::string start = read_file_start(file, expected.size() + sizeof(std::uint64_t));
  if (!start.starts_with(expected)) return 0;
  RecordReader in(start, expected.size());
  return in.number<std::uint64_t>();
}

}  // namespace quillmoor
