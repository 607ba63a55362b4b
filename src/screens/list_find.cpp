/*
 * Holds the state behind a list's filter and keyboard cursor and the handling of the keys that
 * change it. The filter field writes the query and hands other keys to its caller, while
 * `list_key` moves a cursor stored as a row's key, so it must be given the rows as currently
 * shown.
 */
#include "screens/list_find.h"

#include <algorithm>

namespace quillmoor {

ListFind use_list_find(Scope& cx, const AppState& state) {
  ListFind find{
      .query = cx.cell(std::string{}),
      .cursor = cx.cell(std::string{}),
      .focus_requests = cx.cell(std::uint64_t{0}),
      .list_focus_requests = cx.cell(std::uint64_t{0}),
      .scroll = cx.cell(ListScroll{}),
      .folded = cx.cell_from([] { return std::make_shared<FoldedLists>(); }).peek(),
  };
  // A counter rather than a flag, so that each press is a new value even when the field was
  // focused before.
  cx.on_key("Ctrl+F", [focus = find.focus_requests, settings = state.show_settings] {
    if (!settings.peek()) focus.set(focus.peek() + 1);
  });
  return find;
}

std::string section_count(std::string_view label, std::size_t shown, std::size_t total,
                          bool filtering) {
  return filtering ? fmt::format("{} ({} of {})", label, shown, total)
                   : fmt::format("{} ({})", label, total);
}

Element filter_field(const ListFind& find, std::function<void(const std::string& key)> on_key) {
  return el("input.list-filter")
      .attr("type", "text")
      .attr("placeholder", "Filter posts")
      .attr("aria-label", "Filter posts")
      .attr("spellcheck", "false")
      .value(find.query.get())
      .focus(find.focus_requests.get())
      .on_input([query = find.query](const std::string& typed) { query.set(typed); })
      .on_key([query = find.query, on_key = std::move(on_key)](const std::string& key) {
        if (key == "Escape") {
          query.set("");
        } else {
          on_key(key);
        }
      });
}

// `open_row` must be `npos` or an index into `rows`, as Up steps back from it unchecked.
void list_key(const ListFind& find, std::string_view key, const std::vector<std::string>& rows,
              std::size_t open_row, const std::function<void(std::size_t)>& open) {
  if (rows.empty()) return;
  constexpr auto npos = std::string::npos;
  // A cursor whose row the filter now hides is not found, so the walk restarts from the open row.
  const auto found = std::find(rows.begin(), rows.end(), find.cursor.peek());
  const std::size_t at =
      found != rows.end() ? static_cast<std::size_t>(found - rows.begin()) : open_row;
  if (key == "ArrowDown" || key == "ArrowUp") {
    std::size_t next = 0;
    if (key == "ArrowDown") {
      // With no starting row, Down takes the first row and Up the last; at either end the cursor
      // stays put.
      next = at == npos ? 0 : std::min(at + 1, rows.size() - 1);
    } else {
      next = at == npos ? rows.size() - 1 : (at == 0 ? 0 : at - 1);
    }
    find.cursor.set(rows[next]);
  } else if (key == "Enter" && at != npos && at != open_row) {
    open(at);
  }
}

}  // namespace quillmoor
