/*
 * Lists the commits that hold a post, shows the post as one of them left it, and turns such a
 * version back into the editor's text. A click on a commit reads its text in a task and puts it in
 * `state.shown_version`; `shown_text` then answers with it for the post of the same path, until
 * the version is restored or dismissed or a draft changes. Restoring goes through `edit_draft`, so
 * this code does not write the post's file itself. The last view stores, per project folder, what
 * follows a publish.
 */
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/drafts.h"
#include "screens/git_sync.h"
#include "screens/notice.h"
#include "state/disk/files.h"
#include "state/user/after_publish.h"

namespace quillmoor {
namespace {

// How many commits the history lists.
constexpr std::size_t kHistoryLength = 200;

std::string post_path(const Post& post) {
  return join_path(post.folder, post.name_on_disk());
}

Task<void> load_history(GitReader& reader, std::string path,
                        Cell<std::optional<Result<std::vector<GitCommit>>>> commits) {
  // The lambda refers to `path` in this task's own frame, which stays in place while the task
  // waits; that is why the parameter is a copy.
  auto read = co_await Pending<Result<std::vector<GitCommit>>>(
      [&](auto complete) { return reader.read_history(path, kHistoryLength, complete); });
  // A failed read is stored too, so `commits` tells three states apart: empty while reading, an
  // error, or the list.
  commits.set(std::move(read));
}

Task<void> show_version(GitReader& reader, AppState state, std::string path, std::string workdir,
                        GitCommit commit) {
  auto text = co_await Pending<Result<std::string>>([&](auto complete) {
    return reader.read_file_at(workdir, commit.id, commit.path, complete);
  });
  // A failure leaves `shown_version` as it was, so a version already on screen stays there.
  if (!text) {
    show_notice(state, Notice{.text = "Could not read that version: " + text.error().text});
    co_return;
  }
  state.shown_version.set(ShownVersion{
      .path = std::move(path), .commit = commit.id, .date = commit.date, .text = std::move(*text)});
}

}  // namespace

// The result refers either into the shared state or to `current`, so `current` must outlive it; a
// temporary passed here would leave it dangling. Reading the version subscribes the calling view.
const std::string& shown_text(const AppState& state, const Post& post, const std::string& current) {
  const std::optional<ShownVersion>& version = state.shown_version.get();
  if (version && version->path == post_path(post)) return version->text;
  return current;
}

Element PostHistory(Scope& cx, AppState state, Post post) {
  auto open = cx.cell(false);
  auto commits = cx.cell(std::optional<Result<std::vector<GitCommit>>>{});
  // Typing in the editor shows the text being typed again, not an earlier version.
  cx.effect([state] {
    (void)state.drafts.get();
    // Peeked, not read, so that drafts alone start this effect: if it subscribed to
    // `shown_version`, choosing a version would run it and clear that version at once.
    const std::optional<ShownVersion>& version = state.shown_version.peek();
    const std::optional<Post>& open = state.selected_post.peek();
    if (version && open && version->path == post_path(*open)) state.shown_version.set(std::nullopt);
  });
  const std::optional<GitStatus>& git = state.git.get();
  GitReader* reader = state.services->git;
  if (!git || !reader) return nothing();
  const std::string path = post_path(post);
  const std::optional<ShownVersion>& version = state.shown_version.get();
  const bool showing = version && version->path == path;

  std::vector<Element> kids;
  kids.push_back(
      button(open.get() ? ".btn-micro.btn-history.active" : ".btn-micro.btn-history", "History")
          .on_click([&cx, open, commits, reader, path] {
            const bool now_open = !open.peek();
            open.set(now_open);
            if (now_open) {
              // Emptied first, so that each opening shows the reading note and not the list of the
              // last one.
              commits.set(std::nullopt);
              cx.spawn(load_history(*reader, path, commits));
            }
          }));
  if (showing) {
    kids.push_back(div(".history-version",
                       {span(".history-version-date", fmt::format("Version of {}", version->date)),
                        button(".btn-micro.btn-restore", "Restore this version")
                            .on_click([state, post, text = version->text] {
                              // The handler holds its own copy of the text, as this line discards
                              // the stored one. The effect above cannot be relied on to discard
                              // it: a version equal to the file leaves no draft.
                              state.shown_version.set(std::nullopt);
                              edit_draft(state, post, text);
                            }),
                        button(".btn-micro.btn-current", "Show current").on_click([state] {
                          state.shown_version.set(std::nullopt);
                        })}));
  }
  if (open.get()) {
    const auto& read = commits.get();
    std::vector<Element> items;
    if (!read) {
      items.push_back(p(".history-note", "Reading the history…"));
    } else if (!*read) {
      items.push_back(p(".history-note", "Could not read the history: " + read->error().text));
    } else if ((*read)->empty()) {
      items.push_back(p(".history-note", "No commit holds this post yet."));
    } else {
      for (const GitCommit& commit : **read) {
        // `showing` comes first because it vouches for `version`, which may be empty.
        const bool chosen = showing && version->commit == commit.id;
        items.push_back(
            el(chosen ? "button.history-item.selected" : "button.history-item",
               {span(".history-date", commit.date), span(".history-author", commit.author),
                span(".history-subject", commit.subject)})
                .key(commit.id)
                .on_click([&cx, reader, state, path, workdir = git->workdir, commit] {
                  cx.spawn(show_version(*reader, state, path, workdir, commit));
                }));
      }
    }
    kids.push_back(div(".history-list", std::move(items)));
  }
  return div(".post-history", std::move(kids));
}

Element AfterPublishSetting(Scope& cx, AppState state) {
  const std::string folder = project_folder(state);
  auto choice = cx.cell_from([&] { return load_after_publish(state.services->folders, folder); });
  if (!state.git.get()) return nothing();
  struct Option {
    AfterPublish value;
    const char* label;
  };
  static constexpr Option kOptions[] = {{AfterPublish::Nothing, "Nothing"},
                                        {AfterPublish::Commit, "Commit"},
                                        {AfterPublish::CommitAndPush, "Commit and push"}};
  std::vector<Element> buttons;
  for (const Option& option : kOptions) {
    buttons.push_back(
        button(choice.get() == option.value ? ".choice-btn.active" : ".choice-btn", option.label)
            .attr("aria-pressed", choice.get() == option.value ? "true" : "false")
            .on_click([state, choice, folder, value = option.value] {
              // Stored before the cell changes, so a failed write leaves the former choice
              // highlighted.
              const Done saved = save_after_publish(state.services->folders, folder, value);
              if (!saved)
                return show_notice(
                    state, Notice{.text = "Could not save the choice: " + saved.error().text});
              choice.set(value);
            }));
  }
  return div(".field.project-field.after-publish",
             {el("label", "After publishing"), div(".choice-row", std::move(buttons))});
}

}  // namespace quillmoor
