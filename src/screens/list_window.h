#pragma once

// Which rows of a long list the page gets. A list renders the rows in its view and one
// view's height above and below it; spacers stand in for the rest, so the page holds a
// few dozen rows whatever the number of posts, and scrolling, the keys and the filter
// still reach every row.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmoor {

// Where the page says a list is scrolled to, and how tall its parts are.
struct ListScroll {
  double top = 0;
  double height = 0;  // the list's visible height; 0 until the page says
  // Mean heights of the section labels and of the rows, 0 until measured.
  double label = 0;
  double queue_row = 0;
  double published_label = 0;
  double published_row = 0;

  bool operator==(const ListScroll&) const = default;
};

// The `data-row` names the page measures the list's children by.
inline constexpr const char* kLabelRow = "label";
inline constexpr const char* kQueueRow = "queue";
inline constexpr const char* kPublishedLabelRow = "label-published";
inline constexpr const char* kPublishedRow = "published";

// Reads what the page reports ("top height name:px ...") over `base`: a height the report
// does not measure (none of those rows is rendered) stays as `base` has it. Nothing when
// the report is malformed; unknown names and impossible heights are skipped.
std::optional<ListScroll> parse_list_scroll(std::string_view where, const ListScroll& base = {});

// The rows [first, last) of one section, and the heights of the spacers before and after.
struct RowSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  double before = 0;
  double after = 0;

  bool operator==(const RowSpan&) const = default;
};

// The rows of each section to render.
struct ListWindow {
  RowSpan queue;
  RowSpan published;

  bool operator==(const ListWindow&) const = default;
};

// The list's layout: a label, `queued` rows, the published label, `published` rows, with
// the measured heights where there are some and typical ones elsewhere.
class ListLayout {
 public:
  // A scroll offset past the end, left from a longer list, counts as the end.
  ListLayout(const ListScroll& scroll, std::size_t queued, std::size_t published);

  // The rows in view and one view's height above and below it.
  ListWindow window() const;
  // The pixel range of row `index` of all rows (queued first).
  double row_top(std::size_t index) const;
  double row_height(std::size_t index) const;
  // The scroll offset that brings row `index` into view, as little as needed.
  double top_revealing(std::size_t index) const;
  double view_height() const { return m_view; }

 private:
  ListScroll m_scroll;
  std::size_t m_queued;
  std::size_t m_published;
  double m_view;
};

// Whether a report moves the list far enough from where it was last rendered, or
// measures it differently enough, that the rendered rows no longer cover its view.
bool needs_new_window(const ListScroll& rendered, const ListScroll& now);

}  // namespace quillmoor
