/*
 * Decides which rows of a two-section list are rendered, working in pixels from the top of the
 * list. A scroll report is parsed over the earlier measurements, and `needs_new_window` compares
 * it with the one last rendered. `ListLayout` then fills in heights not yet measured and turns the
 * scroll offset into a span of rows and spacers for each section.
 */
#include "screens/list_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quillmoor {

namespace {

// What the list's parts measure in the stylesheet's usual fonts, until the page says.
constexpr double kTypicalView = 900;
constexpr double kTypicalLabel = 27;
constexpr double kTypicalQueueRow = 80;
constexpr double kTypicalPublishedLabel = 50;
constexpr double kTypicalPublishedRow = 58;
// Reports closer than this to what was rendered change nothing.
constexpr double kMeasureSlack = 0.5;
// Row heights outside this range are not row heights.
constexpr double kMinRow = 1;
constexpr double kMaxRow = 10'000;

// The whole word must be a number, so "12px" gives nothing. `from_chars` also accepts "inf" and
// "nan", which the finite check refuses.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

double or_typical(double measured, double typical) {
  return measured > 0 ? measured : typical;
}

// Rows partly inside the range count as inside. With `start` 27, ten rows of 80 and a range of 300
// to 500, the span is [3, 6), with spacers of 240 before and 320 after. `row` must be above zero.
RowSpan rows_between(double start, std::size_t count, double row, double low, double high) {
  if (count == 0) return {};
  const auto rows = static_cast<double>(count);
  // Clamping comes before the casts, since converting a negative double to `std::size_t` is
  // undefined. A section wholly above the range gets an empty span at its end, and its full height
  // as the spacer before.
  const double first = std::clamp(std::floor((low - start) / row), 0.0, rows);
  const double last = std::clamp(std::ceil((high - start) / row), first, rows);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(last), first * row,
          (rows - last) * row};
}

}  // namespace

std::optional<ListScroll> parse_list_scroll(std::string_view where, const ListScroll& base) {
  ListScroll scroll = base;
  std::size_t field = 0;
  while (!where.empty()) {
    const std::size_t space = where.find(' ');
    const std::string_view word = where.substr(0, space);
    where = space == std::string_view::npos ? std::string_view{} : where.substr(space + 1);
    if (word.empty()) continue;
    // The first two words are the offset and the visible height, and a bad one rejects the report.
    // "120 600 queue:82" sets `top` to 120, `height` to 600 and `queue_row` to 82.
    if (field < 2) {
      const auto value = number(word);
      if (!value || *value < 0) return std::nullopt;
      (field++ == 0 ? scroll.top : scroll.height) = *value;
      continue;
    }
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto value = number(word.substr(colon + 1));
    // A bad height drops only this word, so the value from `base` stays; a word without a colon
    // rejects the whole report.
    if (!value || *value < kMinRow || *value > kMaxRow) continue;
    const std::string_view name = word.substr(0, colon);
    if (name == kLabelRow) scroll.label = *value;
    if (name == kQueueRow) scroll.queue_row = *value;
    if (name == kPublishedLabelRow) scroll.published_label = *value;
    if (name == kPublishedRow) scroll.published_row = *value;
  }
  if (field < 2) return std::nullopt;
  return scroll;
}

ListLayout::ListLayout(const ListScroll& scroll, std::size_t queued, std::size_t published)
    : m_scroll(scroll),
      m_queued(queued),
      m_published(published),
      m_view(or_typical(scroll.height, kTypicalView)) {
  // These must be filled in before `row_top` is called below, which adds them up.
  m_scroll.label = or_typical(scroll.label, kTypicalLabel);
  m_scroll.queue_row = or_typical(scroll.queue_row, kTypicalQueueRow);
  m_scroll.published_label = or_typical(scroll.published_label, kTypicalPublishedLabel);
  m_scroll.published_row = or_typical(scroll.published_row, kTypicalPublishedRow);
  // The index one past the last row gives the bottom of the list. Two queued rows and one
  // published at typical heights end at 27 + 160 + 50 + 58 = 295, less than a view of 900, so the
  // offset becomes 0.
  const double end = row_top(queued + published);
  m_scroll.top = std::clamp(m_scroll.top, 0.0, std::max(0.0, end - m_view));
}

ListWindow ListLayout::window() const {
  // This may be negative near the top; `rows_between` clamps it to the first row.
  const double low = m_scroll.top - m_view;
  const double high = m_scroll.top + 2 * m_view;
  const double queue_start = m_scroll.label;
  const double published_start =
      queue_start + static_cast<double>(m_queued) * m_scroll.queue_row + m_scroll.published_label;
  return {rows_between(queue_start, m_queued, m_scroll.queue_row, low, high),
          rows_between(published_start, m_published, m_scroll.published_row, low, high)};
}

double ListLayout::row_top(std::size_t index) const {
  const double queue_start = m_scroll.label;
  if (index < m_queued) return queue_start + static_cast<double>(index) * m_scroll.queue_row;
  return queue_start + static_cast<double>(m_queued) * m_scroll.queue_row +
         m_scroll.published_label + static_cast<double>(index - m_queued) * m_scroll.published_row;
}

double ListLayout::row_height(std::size_t index) const {
  return index < m_queued ? m_scroll.queue_row : m_scroll.published_row;
}

// The top edge is tested first, so a row starting above the view is aligned to its top. Otherwise
// a row ending at 1000 in a view of 900 scrolled to 0 gives 100.
double ListLayout::top_revealing(std::size_t index) const {
  const double top = row_top(index);
  const double bottom = top + row_height(index);
  if (top < m_scroll.top) return top;
  if (bottom > m_scroll.top + m_view) return std::max(0.0, bottom - m_view);
  return m_scroll.top;
}

bool needs_new_window(const ListScroll& rendered, const ListScroll& now) {
  auto moved = [](double a, double b) { return std::abs(a - b) > kMeasureSlack; };
  if (moved(rendered.height, now.height) || moved(rendered.label, now.label) ||
      moved(rendered.queue_row, now.queue_row) ||
      moved(rendered.published_label, now.published_label) ||
      moved(rendered.published_row, now.published_row))
    return true;
  // Half a view is well within the full view rendered on either side: with a height of 900, a new
  // window is due after 450 pixels, while about 450 pixels of rows are still in reserve.
  return std::abs(now.top - rendered.top) > or_typical(rendered.height, kTypicalView) / 2;
}

}  // namespace quillmoor
