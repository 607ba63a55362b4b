#pragma once

// The left panel of a workspace: its language tabs, sort choice and filter above the queue
// and the published posts of one language, of which only the rows near the view are
// rendered (see list_window.h).

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/list_find.h"
#include "screens/list_window.h"
#include "screens/widgets.h"
#include "state/project/project_store.h"
#include "state/user/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// What a list panel shows of its lists while their read has not ended: the progress line,
// how many posts of each section were read so far (nothing where that cannot be told), and
// whether the rows of each section are certainly those the whole read will show first. They
// are only in name order: the newest posts are known at the end alone.
struct PanelReading {
  std::string line;
  std::optional<std::size_t> queue_read;
  std::optional<std::size_t> published_read;
  bool queue_rows = false;
  bool published_rows = false;
};

inline std::optional<PanelReading> panel_reading(const std::optional<ListsProgress>& progress,
                                                 AppMode workspace, const std::string& lang,
                                                 ListSort sort) {
  if (!progress) return std::nullopt;
  PanelReading reading{.line =
                           fmt::format("Reading posts… {} of {}", progress->read, progress->found)};
  const auto queue = list_number({.workspace = workspace, .lang = lang, .section = Section::Queue});
  const auto published =
      list_number({.workspace = workspace, .lang = lang, .section = Section::Published});
  if (!queue || !published) return reading;
  reading.queue_read = progress->counted[*queue];
  reading.published_read = progress->counted[*published];
  reading.queue_rows = sort == ListSort::Name && progress->first_rows[*queue];
  reading.published_rows = sort == ListSort::Name && progress->first_rows[*published];
  return reading;
}

// "Queue (1200 so far)" while the read goes on, "Queue (3 of 1200 so far)" while
// filtering, and "Queue (…)" for a section whose posts cannot be told apart before the end.
inline std::string section_count_so_far(std::string_view label, std::size_t shown,
                                        std::optional<std::size_t> read, bool filtering) {
  if (!read) return fmt::format("{} (…)", label);
  return filtering ? fmt::format("{} ({} of {} so far)", label, shown, *read)
                   : fmt::format("{} ({} so far)", label, *read);
}

// The rows of a panel's sections as `shown_rows` gives them, but while the lists are read
// (`reading`), none for a section whose first rows are not certain.
template <class List, class Fields>
auto panel_rows(const ListFind& find, const List& queue, const List& published,
                std::string_view published_key, Fields fields, ListSort sort,
                const std::optional<PanelReading>& reading) {
  static const List kNone;
  return shown_rows(find, reading && !reading->queue_rows ? kNone : queue,
                    reading && !reading->published_rows ? kNone : published, published_key, fields,
                    sort);
}

// The left panel of a workspace: the language tabs, the sort choice of `workspace` and the
// filter field, then the queue and the published section of the list's language with their
// counts, one row per post that `rows_now()` shows (read without subscribing: the caller reads the
// cells it uses), made by `make_row(post, queued, at_cursor)`. The sections are one tab stop, where
// the arrow keys move the cursor and Enter opens its row with `open(post, queued)`; the open row is
// the one `is_open(shown_row)` names. `empty_note` shows when both sections are empty.
// Only the rows near the list's view are rendered (see list_window.h); spacers stand in for
// the others, and a row the cursor moves to is brought into view.
// While the lists are read, `reading` says what shows of them (`panel_reading`): the
// progress line above the sections, and the counts so far.
template <class RowsNow, class IsOpen, class MakeRow, class Open>
Element list_panel(const Cell<std::string>& lang, const Cell<UiState>& ui, AppMode workspace,
                   const ListFind& find, std::string_view published_label, RowsNow rows_now,
                   IsOpen is_open, MakeRow make_row, Open open, Element empty_note,
                   const std::optional<PanelReading>& reading) {
  const auto shown = rows_now();
  const std::string& cursor = find.cursor.get();
  const ListScroll& scroll = find.scroll.get();
  const std::size_t queued = shown.queue_shown;
  const ListWindow window = ListLayout(scroll, queued, shown.rows.size() - queued).window();
  std::vector<Element> kids;
  kids.reserve(window.queue.last - window.queue.first + window.published.last -
               window.published.first + 7);
  auto spacer = [&](double height, const char* key) {
    if (height > 0)
      kids.push_back(div(".list-spacer").style(fmt::format("height: {}px", height)).key(key));
  };
  // Rows are keyed by section and file name, so a new post at the top of the queue adds
  // one row instead of shifting every row below it.
  auto add_rows = [&](const RowSpan& span, std::size_t offset, const char* before,
                      const char* after) {
    spacer(span.before, before);
    for (std::size_t i = span.first; i < span.last; ++i) {
      const auto& row = shown.rows[offset + i];
      kids.push_back(
          make_row(row.post(), row.queued, shown.has_key(row, cursor)).key(shown.key(row)));
    }
    spacer(span.after, after);
  };
  if (reading) kids.push_back(p(".list-progress", reading->line).key("progress"));
  kids.push_back(
      div(".section-label",
          reading ? section_count_so_far("Queue", queued, reading->queue_read, shown.filtering)
                  : section_count("Queue", queued, shown.queue_total, shown.filtering))
          .attr("data-row", kLabelRow));
  add_rows(window.queue, 0, "queue-before", "queue-after");
  const std::size_t published_shown = shown.rows.size() - queued;
  kids.push_back(div(".section-label.section-label-published",
                     reading ? section_count_so_far(published_label, published_shown,
                                                    reading->published_read, shown.filtering)
                             : section_count(published_label, published_shown,
                                             shown.published_total, shown.filtering))
                     .attr("data-row", kPublishedLabelRow));
  add_rows(window.published, queued, "published-before", "published-after");
  if (!reading && shown.queue_total == 0 && shown.published_total == 0)
    kids.push_back(std::move(empty_note));

  // The cursor's row, the `index`th shown, is rendered, and the page scrolls it into view.
  auto reveal_row = [find](const auto& now, std::size_t index) {
    ListScroll moved = find.scroll.peek();
    moved.top =
        ListLayout(moved, now.queue_shown, now.rows.size() - now.queue_shown).top_revealing(index);
    find.scroll.set(moved);
  };
  auto on_key = [find, rows_now, is_open, open, reveal_row](const std::string& key) {
    const auto now = rows_now();
    std::vector<std::string> keys;
    keys.reserve(now.rows.size());
    std::size_t open_row = std::string::npos;
    for (const auto& row : now.rows) {
      if (open_row == std::string::npos && is_open(row)) open_row = keys.size();
      keys.push_back(now.key(row));
    }
    list_key(find, key, keys, open_row,
             [&](std::size_t i) { open(now.rows[i].post(), now.rows[i].queued); });
    const auto at = std::find(keys.begin(), keys.end(), find.cursor.peek());
    if (at != keys.end()) reveal_row(now, static_cast<std::size_t>(at - keys.begin()));
  };
  // From the filter, Down goes on to the first row it keeps, with the focus; Enter opens
  // the row the cursor is on, or else the first one.
  auto on_filter_key = [find, rows_now, is_open, open, reveal_row](const std::string& key) {
    if (key != "ArrowDown" && key != "Enter") return;
    const auto now = rows_now();
    if (now.rows.empty()) return;
    std::size_t at = 0;
    if (key == "Enter") {
      const std::string& cursor = find.cursor.peek();
      for (std::size_t i = 0; i < now.rows.size(); ++i) {
        if (now.has_key(now.rows[i], cursor)) {
          at = i;
          break;
        }
      }
      find.cursor.set(now.key(now.rows[at]));
      // The open post is not read again over its draft.
      if (!is_open(now.rows[at])) open(now.rows[at].post(), now.rows[at].queued);
      return;
    }
    find.cursor.set(now.key(now.rows[0]));
    find.list_focus_requests.set(find.list_focus_requests.peek() + 1);
    reveal_row(now, 0);
  };
  auto on_scroll = [cell = find.scroll, rendered = scroll](const std::string& where) {
    const auto now = parse_list_scroll(where, rendered);
    if (now && needs_new_window(rendered, *now)) cell.set(*now);
  };
  return div(".panel.panel-left",
             {lang_tabs(lang), sort_toggle(ui, workspace), filter_field(find, on_filter_key),
              div(".post-list", std::move(kids))
                  .attr("tabindex", "0")
                  .focus(find.list_focus_requests.get())
                  .on_key(on_key)
                  .on_scroll(on_scroll)});
}

// Whether a shown row's post is the one `selected` holds; rows name their posts by file
// name.
template <class Record>
auto opened_in(const Cell<std::optional<Record>>& selected) {
  return [selected](const auto& shown) {
    const std::optional<Record>& open = selected.peek();
    return open && open->file_name == shown.row().file_name();
  };
}

}  // namespace quillmoor
