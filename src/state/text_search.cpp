#include "state/text_search.h"

#include "state/text.h"

namespace quillmoor {

namespace {

// Fields are kept one per line: no field of a list row holds a line feed, and no typed
// query does, so a match never spans two fields.
constexpr char kFieldSeparator = '\n';

bool same_fields(std::string_view source, std::span<const std::string_view> fields) {
  std::size_t at = 0;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) {
      if (at >= source.size() || source[at] != kFieldSeparator) return false;
      ++at;
    }
    first = false;
    if (source.substr(at, field.size()) != field) return false;
    at += field.size();
  }
  return at == source.size();
}

std::string joined(std::span<const std::string_view> fields) {
  std::string out;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += kFieldSeparator;
    first = false;
    out += field;
  }
  return out;
}

}  // namespace

bool FoldedTextCache::contains(std::string_view key, std::span<const std::string_view> fields,
                               std::string_view folded_query) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) it = m_entries.emplace(std::string(key), Entry{}).first;
  Entry& entry = it->second;
  if (entry.pass == 0 || !same_fields(entry.source, fields)) {
    entry.source = joined(fields);
    entry.folded = fold_for_search(entry.source);
  }
  if (entry.pass != m_pass) ++m_seen;
  entry.pass = m_pass;
  return entry.folded.find(folded_query) != std::string::npos;
}

void FoldedTextCache::end_pass() {
  if (m_seen * 2 < m_entries.size())
    std::erase_if(m_entries, [&](const auto& e) { return e.second.pass != m_pass; });
  ++m_pass;
  m_seen = 0;
}

}  // namespace quillmoor
