#pragma once

// Small pieces that the blog and LinkedIn panels draw alike: the language tabs, the sort
// choice, a list row's classes, the three panels with their borders, a form's status line
// and the preview's empty state and meta line.

#include <fmt/format.h>

#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/app_state.h"
#include "screens/list_window.h"
#include "screens/ui_state_keeper.h"
#include "state/git/git.h"
#include "state/text/text.h"
#include "state/user/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// Shown in a row in place of the date of a file too large to open.
inline constexpr const char* kTooLargeNote = "too large to open";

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
  // The name order is that of the files, which the label says: a title can differ from
  // its file's name, and ordering by folded titles would cost every keystroke of the filter.
  return div(".list-sort", {span(".list-sort-label", "Sort"), choice(ListSort::Name, "File name"),
                            choice(ListSort::Newest, "Newest first")});
}

// The state of a list row apart from its post: whether it is the open post, the row the
// arrow keys are on, a post of the queue (which has actions) and one with unsaved changes.
// Rows take it as one prop compared by value, so a row whose state is unchanged is not
// rendered again.
struct RowState {
  bool selected = false;
  bool at_cursor = false;
  bool queued = false;
  bool has_draft = false;
  // How the row's file differs from the last commit, when the project is in git.
  GitChange git_change = GitChange::None;

  bool operator==(const RowState&) const = default;
};

// The `data-row` name of a list row, by which the page measures the rows of each section.
inline const char* row_section(const RowState& row) {
  return row.queued ? kQueueRow : kPublishedRow;
}

// The element and classes of a list row: "selected" for the open post, "cursor" for the
// row the arrow keys are on.
inline std::string row_classes(const RowState& row) {
  return std::string(".post-item") + (row.selected ? ".selected" : "") +
         (row.at_cursor ? ".cursor" : "");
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

// The two answers to a save that found its file changed on disk since it was opened.
inline Element conflict_actions(std::function<void()> reload, std::function<void()> overwrite) {
  return div(".conflict-actions",
             {
                 button(".btn-small", "Reload from disk").on_click(std::move(reload)),
                 button(".btn-small.btn-danger", "Overwrite").on_click(std::move(overwrite)),
             });
}

// What a post's editor shows and does: the text (as the page holds it), what typing does,
// the last save's status line, whether that save found the file changed, and whether the
// text holds unsaved edits.
struct PostEditorParts {
  std::string text;
  std::function<void(const std::string&)> on_input;
  std::string status;
  bool conflict = false;
  std::function<void()> reload;
  std::function<void()> overwrite;
  std::function<void()> save;
  bool edited = false;
};

// A post's Markdown editor: the text box, the status line, the answers to a conflict while
// there is one, and "Save changes" (with a dot while the text holds unsaved edits).
inline Element post_editor(PostEditorParts parts) {
  return div(
      ".editor-wrap",
      {
          el("textarea.md-editor")
              .attr("spellcheck", "false")
              .value(std::move(parts.text))
              .on_input(std::move(parts.on_input)),
          status_line(parts.status),
          parts.conflict ? conflict_actions(std::move(parts.reload), std::move(parts.overwrite))
                         : nothing(),
          button(".btn-primary", parts.edited ? "Save changes ●" : "Save changes")
              .on_click(std::move(parts.save)),
      });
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
