#pragma once

// The project's git work tree in the window: the status read in the background and kept in
// `AppState::git`, the top bar's branch, counts and buttons, the row markers, the commit
// dialog, pulling, and what follows a publish. Reading goes through the git reader service;
// commit, push and pull run the user's `git` through the git runner, one run at a time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "screens/site_data.h"
#include "state/git/git.h"
#include "state/project/site_script.h"
#include "ui/view.h"

namespace quillmoor {

// Whether the project's repository may run its own code now (commit, push and pull can
// start its hooks): nothing when it may, else the reason, which the buttons show. Every git
// run that can execute code of the repository asks this one function first. It goes by the
// user's answer for the project (`git_trust`): until that is "Run", git waits.
std::optional<std::string> git_run_refusal(const AppState& state);

// A name and an e-mail for commits, stored in the repository's own configuration.
struct GitIdentity {
  std::string name;
  std::string email;
};

// Reads the status when asked (one reading at a time; asking again while one is under way
// reads once more after it), and runs git for the commit dialog, Pull and the commit after a
// publish, one run after the other. `running` names what runs ("" while nothing does).
// Destroying it drops the reports of what is under way and ends the runs.
class GitSync {
 public:
  GitSync(AppState state, Cell<std::string> running)
      : m_state(std::move(state)), m_running(std::move(running)) {}
  GitSync(const GitSync&) = delete;
  GitSync& operator=(const GitSync&) = delete;
  ~GitSync();

  void refresh();
  // Commits `paths` with `message`, first storing `identity` when given; pushes after it
  // when `push`.
  void commit(std::vector<std::string> paths, std::string message, bool push,
              std::optional<GitIdentity> identity = std::nullopt);
  // Fetches the upstream and fast-forwards to it, when the branch has not diverged.
  void pull();

 private:
  struct Step {
    SiteCommand command;
    std::string failure;  // what the notice says before git's own lines when the step fails
  };
  using Finished = std::function<void(bool ok)>;

  void run_steps(std::vector<Step> steps, std::size_t next, Finished finished);
  void read_done(std::optional<GitStatus> status);
  void forget_committed(const GitStatus& status);
  void commit_published();
  void merge_after_fetch();
  void end_run(std::string text);

  AppState m_state;
  Cell<std::string> m_running;
  Cancel m_reading;
  bool m_read_again = false;
  // Called once with the next status read, after the fetch of a pull.
  std::function<void(const std::optional<GitStatus>&)> m_after_read;
  Cancel m_run;
  std::size_t m_published_handled = 0;
};

template <>
inline constexpr bool detail::kReleasedWithItsView<std::shared_ptr<GitSync>> = true;

// Keeps `state.git` in step with the project for as long as the calling view stays: read when
// the project or its lists change (saves, publishes, deletes, the folder watch) and after each
// git run; commits after a publish when the project's choice says so. `running` names the git
// run under way.
std::shared_ptr<GitSync> use_git_sync(Scope& cx, const AppState& state,
                                      const Cell<std::string>& running);

// The top bar's part: branch, "↑n"/"↓n", the state text, "Commit…" and "Pull"; nothing
// outside git. Until the user trusts the project, "Trust…" puts the question in
// `trust_question`.
Element GitBar(Scope& cx, AppState state, std::shared_ptr<GitSync> sync, Cell<bool> show_commit,
               Cell<std::string> running, Cell<std::optional<SiteRequest>> trust_question);

// The commit dialog.
Element CommitDialog(Scope& cx, AppState state, std::shared_ptr<GitSync> sync,
                     Cell<bool> show_commit);

// "History" in the preview's meta line of `post`, when the project is in git: its commits,
// newest first, across the moves of Publish; choosing one shows that version in the preview
// (`state.shown_version`), and "Restore this version" puts its text into the editor as
// unsaved changes.
Element PostHistory(Scope& cx, AppState state, Post post);

// The text the preview shows for `post`: the earlier version chosen in its history, else
// `current`.
const std::string& shown_text(const AppState& state, const Post& post, const std::string& current);

// "After publishing" in the Project settings, when the project is in git: "Nothing", "Commit"
// or "Commit and push", kept at once for this project in the user's state.
Element AfterPublishSetting(Scope& cx, AppState state);

// The marker of a row whose file is new or changed since the last commit.
Element git_marker(GitChange change);

}  // namespace quillmoor
