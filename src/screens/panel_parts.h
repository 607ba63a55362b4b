#pragma once

// Pieces that the blog and LinkedIn panels draw alike.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/root_view.h"
#include "state/post_reader.h"
#include "state/text.h"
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

// Reads the lists and the project file of `folder` into `posts`.
inline void reload_posts(const Cell<ProjectPosts>& posts, const std::string& folder) {
  posts.set(load_project(folder));
}

// The click handler of a queued row's button: applies `change(folder, lang, file_name)` to
// the row's post and reloads the lists when it worked. A failure is not reported: the
// lists simply stay as they were.
template <class Change>
std::function<void()> change_queued_post(const AppState& state, std::string lang,
                                         std::string file_name, Change change) {
  return [state, lang = std::move(lang), file_name = std::move(file_name), change] {
    const std::string folder = project_folder(state);
    if (change(folder, lang, file_name)) reload_posts(state.posts, folder);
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

// The left panel of a workspace: the language tabs, then the queue and the published
// section of the list's language with their counts, one row per post made by
// `make_row(post, queued)`, and `empty_note` when both sections are empty.
template <class Record, class MakeRow>
Element list_panel(const Cell<std::string>& lang, const std::vector<Record>& queue,
                   const std::vector<Record>& published, std::string_view published_label,
                   std::string_view published_key, MakeRow make_row,
                   Element empty_note = nothing()) {
  std::vector<Element> kids;
  kids.reserve(queue.size() + published.size() + 3);
  // Rows are keyed by section and file name, so a new post at the top of the queue adds
  // one row instead of shifting every row below it.
  auto add_rows = [&](const std::vector<Record>& section, bool queued) {
    for (const Record& post : section)
      kids.push_back(
          make_row(post, queued)
              .key(fmt::format("{}/{}", queued ? "queue" : published_key, post.file_name)));
  };
  kids.push_back(lang_tabs(lang));
  kids.push_back(div(".section-label", fmt::format("Queue ({})", queue.size())));
  add_rows(queue, true);
  kids.push_back(div(".section-label.section-label-published",
                     fmt::format("{} ({})", published_label, published.size())));
  add_rows(published, false);
  if (queue.empty() && published.empty()) kids.push_back(std::move(empty_note));
  return div(".panel.panel-left", std::move(kids));
}

// A form's status line, absent while there is nothing to say.
inline Element status_line(const std::string& status) {
  return status.empty() ? nothing() : p(".status-msg", status);
}

// A preview panel with nothing selected.
inline Element empty_preview_panel() {
  return div(
      ".panel.panel-right",
      {div(".preview-empty", {p("", "Select a post or generate a new one to preview it here.")})});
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
