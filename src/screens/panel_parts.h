#pragma once

// Pieces that the blog and LinkedIn panels draw alike.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/list_find.h"
#include "screens/root_view.h"
#include "screens/ui_state_keeper.h"
#include "state/files.h"
#include "state/post_reader.h"
#include "state/project_prefetch.h"
#include "state/text.h"
#include "state/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// The project folder of the configuration, "" when none is chosen.
inline std::string project_folder(const AppState& state) {
  return state.config.peek().project_path.value_or("");
}

// What the desktop notification says when a generation ends while the user is elsewhere.
inline constexpr const char* kGenerationFailed = "Generation failed";
inline std::string post_ready(std::string_view title) {
  return fmt::format("Post ready: {}", title);
}

// Shown in a row in place of the date of a file too large to open.
inline constexpr const char* kTooLargeNote = "too large to open";

// The file of the blog post `open` read anew, with the defaults of the list it is in; the
// copy keeps the folder `open` was read from.
inline std::optional<Post> reread_post(const AppState& state, const Post& open) {
  const ListDefaults list =
      blog_list_of(state.posts.peek().config, project_folder(state), open.folder);
  auto post = read_post(join_path(open.folder, open.name_on_disk()), list);
  if (post) post->folder = open.folder;
  return post;
}

// Reads the lists and the project file of `folder` into `posts`.
inline void reload_posts(const Cell<ProjectPosts>& posts, const std::string& folder) {
  // The first load may have been started as the program started.
  if (auto prefetched = take_prefetched_project(folder)) return posts.set(std::move(*prefetched));
  posts.set(load_project(folder));
}

// Brings the lists up to date after an operation that changed the post files at `paths`
// alone, reading no other; reads them all again when only that can tell where they go.
inline void reload_changed(const Cell<ProjectPosts>& posts, const std::string& folder,
                           const std::vector<std::string>& paths) {
  if (!lists_can_follow(posts.peek(), folder, paths)) return reload_posts(posts, folder);
  posts.update([&](ProjectPosts& all) { update_listed_posts(all, folder, paths); });
}

// The click handler of a queued row's button: applies `change(folder, lang, file_name)` to
// the row's post, which returns the post files it changed, and brings the lists up to date
// when it worked. A failure is not reported: the lists simply stay as they were.
template <class Change>
std::function<void()> change_queued_post(const AppState& state, std::string lang,
                                         std::string file_name, Change change) {
  return [state, lang = std::move(lang), file_name = std::move(file_name), change] {
    const std::string folder = project_folder(state);
    if (const Result<std::vector<std::string>> changed = change(folder, lang, file_name))
      reload_changed(state.posts, folder, *changed);
  };
}

// The "FR" / "EN" pair that sets a language cell, the active one marked "tab active".
// Reading the cell subscribes the view that renders the pair.
inline Element lang_tabs(const Cell<std::string>& lang) {
  const std::string& current = lang.get();
  auto tab = [&](const char* code, const char* label) {
    return button(current == code ? ".tab.active" : ".tab", label).on_click([lang, code] {
      lang.set(code);
    });
  };
  return div(".lang-tabs", {tab("fr", "FR"), tab("en", "EN")});
}

// Whether a generation may start with `llm`. Without an API key it only says so in the
// form's status line.
inline bool has_api_key(const LlmConnection& llm, const Cell<std::string>& status_msg) {
  if (!llm.key.empty()) return true;
  status_msg.set("No API key configured — open ⚙ Settings.");
  return false;
}

// The "Sort" choice of a workspace's lists, kept in the UI state.
inline Element sort_toggle(const Cell<UiState>& ui, AppMode workspace) {
  const ListSort current = ui.get().sort(workspace);
  auto choice = [&](ListSort sort, const char* label) {
    return button(sort == current ? ".sort-choice.active" : ".sort-choice", label)
        .attr("aria-pressed", sort == current ? "true" : "false")
        .on_click([ui, workspace, sort] {
          change_ui_state(ui, [&](UiState& s) { s.sort(workspace) = sort; });
        });
  };
  return div(".list-sort", {span(".list-sort-label", "Sort"), choice(ListSort::Name, "Name"),
                            choice(ListSort::Newest, "Newest first")});
}

// The left panel of a workspace: the language tabs, the sort choice of `workspace` and the
// filter field, then the queue and the published section of the list's language with their
// counts, one row per post that `rows_now()` shows (read without subscribing: the caller reads the
// cells it uses), made by `make_row(post, queued, at_cursor)`. The sections are one tab stop, where
// the arrow keys move the cursor and Enter opens its row with `open(post, queued)`; the open row is
// the one `is_open(post)` names. `empty_note` shows when both sections are empty.
// Only the rows near the list's view are rendered (see list_window.h); spacers stand in for
// the others, and a row the cursor moves to is brought into view.
template <class RowsNow, class IsOpen, class MakeRow, class Open>
Element list_panel(const Cell<std::string>& lang, const Cell<UiState>& ui, AppMode workspace,
                   const ListFind& find, std::string_view published_label, RowsNow rows_now,
                   IsOpen is_open, MakeRow make_row, Open open, Element empty_note = nothing()) {
  const auto shown = rows_now();
  const std::string& cursor = find.cursor.get();
  const ListScroll& scroll = find.scroll.get();
  const std::size_t queued = shown.queue_shown;
  const ListWindow window = ListLayout(scroll, queued, shown.rows.size() - queued).window();
  std::vector<Element> kids;
  kids.reserve(window.queue.last - window.queue.first + window.published.last -
               window.published.first + 7);
  auto spacer = [&](double height, const char* key) {
    if (height > 0) kids.push_back(div(".list-spacer").style(fmt::format("height: {}px", height)).key(key));
  };
  // Rows are keyed by section and file name, so a new post at the top of the queue adds
  // one row instead of shifting every row below it.
  auto add_rows = [&](const RowSpan& span, std::size_t offset, const char* before,
                      const char* after) {
    spacer(span.before, before);
    for (std::size_t i = span.first; i < span.last; ++i) {
      const auto& row = shown.rows[offset + i];
      kids.push_back(make_row(*row.post, row.queued, shown.has_key(row, cursor)).key(shown.key(row)));
    }
    spacer(span.after, after);
  };
  kids.push_back(
      div(".section-label", section_count("Queue", queued, shown.queue_total, shown.filtering))
          .attr("data-row", kLabelRow));
  add_rows(window.queue, 0, "queue-before", "queue-after");
  kids.push_back(div(".section-label.section-label-published",
                     section_count(published_label, shown.rows.size() - queued,
                                   shown.published_total, shown.filtering))
                     .attr("data-row", kPublishedLabelRow));
  add_rows(window.published, queued, "published-before", "published-after");
  if (shown.queue_total == 0 && shown.published_total == 0) kids.push_back(std::move(empty_note));

  auto on_key = [find, rows_now, is_open, open](const std::string& key) {
    const auto now = rows_now();
    std::vector<std::string> keys;
    keys.reserve(now.rows.size());
    std::size_t open_row = std::string::npos;
    for (const auto& row : now.rows) {
      if (open_row == std::string::npos && is_open(*row.post)) open_row = keys.size();
      keys.push_back(now.key(row));
    }
    list_key(find, key, keys, open_row,
             [&](std::size_t i) { open(*now.rows[i].post, now.rows[i].queued); });
    // The cursor's row is rendered, and the page scrolls it into view.
    const auto at = std::find(keys.begin(), keys.end(), find.cursor.peek());
    if (at == keys.end()) return;
    ListScroll moved = find.scroll.peek();
    moved.top = ListLayout(moved, now.queue_shown, now.rows.size() - now.queue_shown)
                    .top_revealing(static_cast<std::size_t>(at - keys.begin()));
    find.scroll.set(moved);
  };
  auto on_scroll = [cell = find.scroll, rendered = scroll](const std::string& where) {
    const auto now = parse_list_scroll(where, rendered);
    if (now && needs_new_window(rendered, *now)) cell.set(*now);
  };
  return div(".panel.panel-left",
             {lang_tabs(lang), sort_toggle(ui, workspace), filter_field(find),
              div(".post-list", std::move(kids))
                  .attr("tabindex", "0")
                  .on_key(on_key)
                  .on_scroll(on_scroll)});
}

// The `data-row` name of a list row, by which the page measures the rows of each section.
inline const char* row_section(bool queued) {
  return queued ? kQueueRow : kPublishedRow;
}

// Whether a row's post is the one `selected` holds; rows name their posts by file name.
template <class Record>
auto opened_in(const Cell<std::optional<Record>>& selected) {
  return [selected](const Record& post) {
    const std::optional<Record>& open = selected.peek();
    return open && open->file_name == post.file_name;
  };
}

// The element and classes of a list row: "selected" for the open post, "cursor" for the
// row the arrow keys are on.
inline std::string row_classes(bool is_selected, bool at_cursor) {
  return std::string(".post-item") + (is_selected ? ".selected" : "") +
         (at_cursor ? ".cursor" : "");
}

// A workspace's three panels side by side, with a handle on each border between them. The
// user drags a handle (or moves a focused one with the arrow keys) to resize the panel
// before it: the page changes the width named by the handle's `data-width-var` live and
// reports the final width, in pixels, as the handle's input. The preview takes the rest.
inline Element workspace_panels(const AppState& state, Element list, Element center,
                                Element preview) {
  const PanelWidths& widths = state.ui.get().panels;
  auto handle = [ui = state.ui](const char* variable, const char* label, int PanelWidths::*width,
                                int current, int minimum) {
    return div(".panel-resizer")
        .attr("role", "separator")
        .attr("aria-orientation", "vertical")
        .attr("aria-label", label)
        .attr("aria-valuenow", std::to_string(current))
        .attr("aria-valuemin", std::to_string(minimum))
        .attr("tabindex", "0")
        .attr("data-width-var", variable)
        .on_input([ui, width, minimum](const std::string& value) {
          int pixels = 0;
          const auto [end, error] =
              std::from_chars(value.data(), value.data() + value.size(), pixels);
          if (error != std::errc() || end != value.data() + value.size()) return;
          change_ui_state(
              ui, [&](UiState& s) { s.panels.*width = clamp_panel_width(pixels, minimum); });
        });
  };
  return div(".panels",
             {
                 std::move(list),
                 handle("--list-width", "Resize the list", &PanelWidths::list, widths.list,
                        kMinListWidth),
                 std::move(center),
                 handle("--center-width", "Resize the center panel", &PanelWidths::center,
                        widths.center, kMinCenterWidth),
                 std::move(preview),
             })
      .style(fmt::format("--list-width: {}px; --center-width: {}px", widths.list, widths.center));
}

// A form's status line, absent while there is nothing to say.
inline Element status_line(const std::string& status) {
  return status.empty() ? nothing() : p(".status-msg", status);
}

// A preview panel with nothing selected, and `below` the hint.
inline Element empty_preview_panel(Element below = nothing()) {
  return div(
      ".panel.panel-right",
      {div(".preview-empty", {p("", "Select a post or generate a new one to preview it here.")}),
       std::move(below)});
}

// The language, date and status line above a previewed post. Only the exact status
// "published" gets the published badge; the badge shows the status as stored.
// `extras` follow them (the blog's word count and translation link).
inline Element preview_meta(const std::string& lang, const std::string& date,
                            const std::string& status, std::vector<Element> extras = {}) {
  std::vector<Element> kids{
      span(".preview-lang-badge", to_upper(lang)),
      span(".preview-date", date),
      span(status == "published" ? ".status-badge.published" : ".status-badge.draft", status),
  };
  for (Element& extra : extras) kids.push_back(std::move(extra));
  return div(".preview-meta", std::move(kids));
}

}  // namespace quillmoor
