#pragma once

// Finding typed text in many records at once, as the lists' filter does on each keystroke.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// Remembers the folded text (see `fold_for_search`) of the fields of a list's records, in
// the list's order, so that a new query only folds itself. Each pass over the list gives
// the records in order (`contains`, once per record); a record is folded again only when
// its fields differ from those of the record remembered at its place, or of the one after
// it (a record added or removed shifts the rest by one). The remembered texts lie one
// after another, so a pass reads memory in order.
class FoldedList {
 public:
  // Whether one of `fields` of the pass's next record contains `folded_query`, a text from
  // `fold_for_search`. An empty query is in every record.
  bool contains(std::span<const std::string_view> fields, std::string_view folded_query);
  bool contains(std::initializer_list<std::string_view> fields, std::string_view folded_query) {
    return contains(std::span(fields.begin(), fields.size()), folded_query);
  }
  // Ends a pass: the records given since the last one are those remembered.
  void end_pass();

  // How many records are remembered, and how many the last pass folded.
  std::size_t size() const { return m_kept.spans.size(); }
  std::size_t folded_last_pass() const { return m_folded_count; }

 private:
  struct Span {
    std::uint32_t source_at = 0;
    std::uint32_t source_size = 0;
    std::uint32_t folded_at = 0;
    std::uint32_t folded_size = 0;
  };
  struct Texts {
    std::string source;  // each record's fields, one per line
    std::string folded;
    std::vector<Span> spans;
  };

  bool same_as(std::size_t kept, std::span<const std::string_view> fields) const;
  // Starts the pass's own texts with the first `count` records kept from the last pass.
  void start_copy(std::size_t count);

  Texts m_kept;  // the last pass
  Texts m_next;  // this pass, once it differs from the last
  bool m_copying = false;
  std::size_t m_position = 0;  // the records of this pass so far
  std::size_t m_cursor = 0;    // where in the last pass this pass has got to
  std::size_t m_folded = 0;
  std::size_t m_folded_count = 0;
};

// The `FoldedList`s of the sections a list view shows, each known by the address of the
// list it folds; those a pass did not use are dropped at its end.
class FoldedLists {
 public:
  FoldedList& of(const void* list);
  void end_pass();

 private:
  struct Used {
    const void* list = nullptr;
    FoldedList folded;
    bool used = false;
  };
  std::vector<std::unique_ptr<Used>> m_lists;
};

}  // namespace quillmoor
