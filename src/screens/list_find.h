#pragma once

// Finding posts in a workspace list and walking it with the keyboard: the filter field
// above the list, the rows that match what it holds, and the row the arrow keys are on.
// The rows are worked out from the lists in the cells, not from the page, so the keys
// reach every matching row whether or not the page shows it.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/app_state.h"
#include "screens/list_window.h"
#include "state/text/text.h"
#include "state/text/text_search.h"
#include "state/user/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// The filter and keyboard state of one list: own cells of the list view, so the filter
// stays while the list switches language.
struct ListFind {
  Cell<std::string> query;
  // The key of the row the arrow keys are on; "" until they are first used.
  Cell<std::string> cursor;
  // Bumped to give the filter field the focus.
  Cell<std::uint64_t> focus_requests;
  // Bumped to give the rows (the list below the filter) the focus.
  Cell<std::uint64_t> list_focus_requests;
  // Where the page last said the list is scrolled to, for the rows it gets.
  Cell<ListScroll> scroll;
  std::shared_ptr<FoldedLists> folded;

  bool operator==(const ListFind&) const = default;
};

// Creates the list's cells on its first render, and makes Ctrl+F focus its filter field
// (while the settings dialog is closed).
ListFind use_list_find(Scope& cx, const AppState& state);

// One row a list shows: the `index`th post of `list`.
template <class List>
struct ShownRow {
  const List* list;
  std::uint32_t index;
  bool queued;

  // The row's post, and its texts in place.
  typename List::Record post() const { return (*list)[index]; }
  typename List::Row row() const { return list->row(index); }
};

// The rows of a list's two sections that match the filter, in order, and how many of
// each section's posts they are.
template <class List>
struct ShownRows {
  std::vector<ShownRow<List>> rows;
  std::size_t queue_shown = 0;
  std::size_t queue_total = 0;
  std::size_t published_total = 0;
  bool filtering = false;
  std::string_view published_key;

  // The key of a row: "queue/name.md", or the published section's key and the file name.
  std::string key(const ShownRow<List>& row) const {
    const std::string_view section = row.queued ? std::string_view("queue") : published_key;
    const std::string_view file_name = row.row().file_name();
    std::string key;
    key.reserve(section.size() + 1 + file_name.size());
    key.append(section).append("/").append(file_name);
    return key;
  }
  // Whether `key` is that of `row`, without building it.
  bool has_key(const ShownRow<List>& row, std::string_view key) const {
    const std::string_view section = row.queued ? std::string_view("queue") : published_key;
    const std::string_view file_name = row.row().file_name();
    return key.size() == section.size() + 1 + file_name.size() && key.starts_with(section) &&
           key[section.size()] == '/' && key.ends_with(file_name);
  }
};

// The posts of `queue` and `published` whose searchable fields (`fields(row)`, an array
// of texts of a row in place) hold the filter's text, read without subscribing, each
// section in the order `sort`.
template <class List, class Fields>
ShownRows<List> shown_rows(const ListFind& find, const List& queue, const List& published,
                           std::string_view published_key, Fields fields, ListSort sort) {
  const std::string folded_query = fold_for_search(trim_unicode_space(find.query.peek()));
  ShownRows<List> shown;
  shown.queue_total = queue.size();
  shown.published_total = published.size();
  shown.filtering = !folded_query.empty();
  shown.published_key = published_key;
  shown.rows.reserve(queue.size() + published.size());
  auto add = [&](const List& section, bool queued) {
    // The folded texts of a section are kept in the order its rows show.
    FoldedList* folded = shown.filtering ? &find.folded->of(&section) : nullptr;
    for (const std::uint32_t index : in_order(section, sort)) {
      if (folded && !folded->contains(fields(section.row(index)), folded_query)) continue;
      shown.rows.push_back({&section, index, queued});
      if (queued) ++shown.queue_shown;
    }
  };
  add(queue, true);
  add(published, false);
  if (shown.filtering) find.folded->end_pass();
  return shown;
}

// "Queue (3)", or "Queue (1 of 3)" while filtering.
std::string section_count(std::string_view label, std::size_t shown, std::size_t total,
                          bool filtering);

// The filter field: Escape clears it; the other keys it hears (Down, Up, Enter) go to
// `on_key`.
Element filter_field(const ListFind& find, std::function<void(const std::string& key)> on_key);

// Keeps the cursor on the open post's row: when another post opens (by a click, Ctrl+N, a
// publish that moves it), a cursor left on some other row is dropped, so the row the keys
// ring and the selected row are one row until the arrows move on.
template <class Record>
void keep_cursor_on_open_row(Scope& cx, const ListFind& find,
                             const Cell<std::optional<Record>>& selected) {
  // The open post changes in place too (its text while it is edited): only another post
  // moves the cursor.
  auto opened = std::make_shared<std::optional<std::string>>();
  cx.effect([cursor = find.cursor, selected, opened] {
    const std::optional<Record>& open = selected.get();
    std::optional<std::string> name;
    if (open) name = open->file_name;
    if (name == *opened) return;
    *opened = std::move(name);
    const std::string& at = cursor.peek();
    if (at.empty()) return;
    const bool on_open = open && at.size() > open->file_name.size() &&
                         at.ends_with(open->file_name) &&
                         at[at.size() - open->file_name.size() - 1] == '/';
    if (!on_open) cursor.set("");
  });
}

// What a key pressed in a list does, given the keys of the rows shown and the index of
// the open post's row among them (`npos` when it is not shown): the arrows move the
// cursor, from the open row when they have not been used; Enter opens the cursor's row
// with `open(index)` unless it is the open one already.
void list_key(const ListFind& find, std::string_view key, const std::vector<std::string>& rows,
              std::size_t open_row, const std::function<void(std::size_t)>& open);

}  // namespace quillmoor
