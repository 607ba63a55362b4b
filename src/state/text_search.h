#pragma once

// Finding typed text in many records at once, as the lists' filter does on each keystroke.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmoor {

// Remembers the folded text (see `fold_for_search`) of records' fields, so that a new
// query only folds itself. A record is named by a key of the caller's choosing and
// folded again only when one of its fields changes.
class FoldedTextCache {
 public:
  // Whether one of `fields` of the record `key` contains `folded_query`, a text from
  // `fold_for_search`. An empty query is in every record.
  bool contains(std::string_view key, std::span<const std::string_view> fields,
                std::string_view folded_query);
  bool contains(std::string_view key, std::initializer_list<std::string_view> fields,
                std::string_view folded_query) {
    return contains(key, std::span(fields.begin(), fields.size()), folded_query);
  }

  // Ends a pass over the records: when the records asked about since the last pass are
  // fewer than half of those kept, the others are forgotten.
  void end_pass();

  std::size_t size() const { return m_entries.size(); }

 private:
  struct Entry {
    std::string source;  // the fields as last folded, one per line
    std::string folded;
    std::uint64_t pass = 0;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_entries;
  std::uint64_t m_pass = 1;
  std::size_t m_seen = 0;
};

}  // namespace quillmoor
