#include "state/project/list_cache.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "state/disk/files.h"
#include "state/site/front_matter.h"

namespace quillmoor {

namespace {

// The first bytes of a cache file; a change of the record layout changes the number.
constexpr std::string_view kMagic = "quillmoor list cache 3\n";
constexpr std::uint32_t kAbsent = 0xffffffffu;
// No post front matter gives this many values; more means a damaged record.
constexpr std::uint8_t kMaxValues = 32;

void put_u32(std::string& out, std::uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_u64(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Reads the cache file's parts in order; any read past the end marks it failed.
class Reader {
 public:
  Reader(std::string_view bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}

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

FileKey read_key(Reader& in) {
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
void read_values(Reader& in, CachedValues* values) {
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
  m_prefix = project_folder + "/";
  auto bytes = read_file(m_file);
  if (!bytes || !bytes->starts_with(m_new)) return;
  m_old = std::move(*bytes);
  Reader in(m_old, m_new.size());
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
  Reader in(m_old, it->second);
  in.text();
  if (read_key(in) != key) return std::nullopt;
  CachedValues values;
  read_values(in, &values);
  if (in.failed()) return std::nullopt;
  m_kept.emplace_back(it->second, in.at() - it->second);
  return values;
}

void ListCache::store(const std::string& path, const FileKey& key, const CachedValues& values) {
  // A value longer than the front matter reader gives (the text of a long LinkedIn post) is
  // read again next time rather than remembered.
  const auto too_long = [](const std::optional<std::string>& value) {
    return value && value->size() > kMaxFrontMatterValueSize;
  };
  if (m_file.empty() || values.size() > kMaxValues || std::ranges::any_of(values, too_long)) return;
  const std::lock_guard lock(m_mutex);
  // A file changed in the last moments may change again within the same tick of a coarse
  // clock, keeping its key: it is read again next time rather than remembered.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  constexpr std::int64_t kSettledNs = 2'000'000'000;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - key.modified_ns <
      kSettledNs) {
    m_changed = true;
    return;
  }
  put_text(m_new, inside(path));
  put_key(m_new, key);
  m_new.push_back(static_cast<char>(values.size()));
  for (const auto& value : values) {
    if (value)
      put_text(m_new, *value);
    else
      put_u32(m_new, kAbsent);
  }
  m_changed = true;
}

void ListCache::save() {
  if (m_file.empty() || (!m_changed && m_kept.size() == m_records.size())) return;
  for (const auto& [start, size] : m_kept) m_new.append(m_old, start, size);
  const std::string folder(path_parent(m_file));
  if (auto made = create_directories(folder); !made) {
    spdlog::warn("Could not create the cache folder {}: {}", folder, made.error().text);
    return;
  }
  if (auto written = write_file_atomic(m_file, m_new, 0600, ModeFilter::Exact); !written)
    spdlog::warn("Could not write the lists' cache {}: {}", m_file, written.error().text);
}

}  // namespace quillmoor
