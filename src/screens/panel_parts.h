#pragma once

// Pieces that the blog and LinkedIn panels draw alike.

#include <string>

#include "state/text.h"
#include "ui/view.h"

namespace quillmoor {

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

// A preview panel with nothing selected.
inline Element empty_preview_panel() {
  return div(
      ".panel.panel-right",
      {div(".preview-empty", {p("", "Select a post or generate a new one to preview it here.")})});
}

// The language, date and status line above a previewed post. Only the exact status
// "published" gets the published badge; the badge shows the status as stored.
inline Element preview_meta(const std::string& lang, const std::string& date,
                            const std::string& status) {
  return div(
      ".preview-meta",
      {
          span(".preview-lang-badge", to_upper(lang)),
          span(".preview-date", date),
          span(status == "published" ? ".status-badge.published" : ".status-badge.draft", status),
      });
}

}  // namespace quillmoor
