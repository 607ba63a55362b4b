/*
 * Answers whether list records contain a query while folding only the records that changed since
 * the last pass. A pass calls contains once per record, in list order, and then end_pass. While
 * the records match m_kept one for one, their folded text is read from there. The first difference
 * starts a copy in m_next, which takes over from m_kept when the pass ends. FoldedLists holds one
 * such memory per list and forgets lists that a pass did not use.
 */
#include "state/text/text_search.h"

#include "state/text/text.h"

#include <optional>
#include <utility>

namespace quillmoor {

namespace {

// Fields are kept one per line: no field of a list row holds a line feed, and no typed
// query does, so a match never spans two fields.
constexpr char kFieldSeparator = '\n';

// Compares against the layout that joined writes, without building a string, so an unchanged
// record costs no allocation. The two functions must agree on the separator.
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
  // Without this test a record would match a longer one that begins the same: {"ab"} against
  // "ab\nc" stops at 2 of 4.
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

bool FoldedList::same_as(std::size_t kept, std::span<const std::string_view> fields) const {
  if (kept >= m_kept.spans.size()) return false;
  const Span& span = m_kept.spans[kept];
  return same_fields(std::string_view(m_kept.source).substr(span.source_at, span.source_size),
                     fields);
}

void FoldedList::start_copy(std::size_t count) {
  m_copying = true;
  m_next = Texts{};
  if (count == 0) return;
  const Span& last = m_kept.spans[count - 1];
  // Copies up to the end of the last record wanted, not the whole string, because end_pass can
  // shorten spans and leave unused text behind them.
  m_next.source.assign(m_kept.source, 0, last.source_at + last.source_size);
  m_next.folded.assign(m_kept.folded, 0, last.folded_at + last.folded_size);
  m_next.spans.assign(m_kept.spans.begin(), m_kept.spans.begin() + static_cast<long>(count));
}

bool FoldedList::contains(std::span<const std::string_view> fields, std::string_view folded_query) {
  // The record remembered at this place, else the one after it.
  std::optional<std::size_t> kept;
  // Looking one further handles a removal or a replacement. After A, B, C, a pass over A, C finds
  // C at m_cursor + 1 and folds nothing.
  if (same_as(m_cursor, fields))
    kept = m_cursor;
  else if (same_as(m_cursor + 1, fields))
    kept = m_cursor + 1;

  std::string_view folded;
  // Until copying starts, m_cursor and m_position are equal, so a match at m_position means
  // nothing has moved so far.
  if (kept && !m_copying && *kept == m_position) {
    const Span& span = m_kept.spans[*kept];
    folded = std::string_view(m_kept.folded).substr(span.folded_at, span.folded_size);
  } else {
    // The records before this one were all unchanged, so they are taken over in one go.
    if (!m_copying) start_copy(m_position);
    Span span{.source_at = static_cast<std::uint32_t>(m_next.source.size()),
              .folded_at = static_cast<std::uint32_t>(m_next.folded.size())};
    if (kept) {
      const Span& old = m_kept.spans[*kept];
      m_next.source.append(m_kept.source, old.source_at, old.source_size);
      m_next.folded.append(m_kept.folded, old.folded_at, old.folded_size);
    } else {
      const std::string source = joined(fields);
      m_next.source += source;
      // The fields are folded together, and the line feeds between them survive folding, so they
      // still separate the fields.
      m_next.folded += fold_for_search(source);
      ++m_folded;
    }
    span.source_size = static_cast<std::uint32_t>(m_next.source.size() - span.source_at);
    span.folded_size = static_cast<std::uint32_t>(m_next.folded.size() - span.folded_at);
    m_next.spans.push_back(span);
    // The view is taken only after the appends, which may move the string's buffer.
    folded = std::string_view(m_next.folded).substr(span.folded_at, span.folded_size);
  }
  // A record folded anew takes no place of the last pass: the next one may be at it.
  if (kept) m_cursor = *kept + 1;
  ++m_position;
  return folded.find(folded_query) != std::string_view::npos;
}

void FoldedList::end_pass() {
  if (m_copying)
    m_kept = std::move(m_next);
  else if (m_position < m_kept.spans.size())
    m_kept.spans.resize(m_position);
  m_next = Texts{};
  m_copying = false;
  m_position = 0;
  m_cursor = 0;
  m_folded_count = std::exchange(m_folded, 0);
}

// The address serves only as a key and is never read through. A different list at a reused address
// still gets right answers, because contains compares the text itself.
FoldedList& FoldedLists::of(const void* list) {
  for (auto& used : m_lists) {
    if (used->list == list) {
      used->used = true;
      return used->folded;
    }
  }
  // Each entry has its own allocation, so references handed out earlier stay valid as m_lists
  // grows. They end when end_pass drops an unused entry.
  auto& added = m_lists.emplace_back(std::make_unique<Used>());
  added->list = list;
  added->used = true;
  return added->folded;
}

void FoldedLists::end_pass() {
  // Unused lists go first. The marks of the others are then cleared, so each must be asked for
  // again in the next pass to be kept.
  std::erase_if(m_lists, [](const auto& used) { return !used->used; });
  for (auto& used : m_lists) {
    used->folded.end_pass();
    used->used = false;
  }
}

}  // namespace quillmoor
