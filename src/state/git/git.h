#pragma once

// What the views know of the git work tree a project lies in, and the service that reads it.
// Reading (status, branch, history, old versions) never runs anything from the repository;
// the commands that change it (commit, push, pull) run the user's own `git` program through
// the process runner instead, so that hooks, signing and credentials behave as in a terminal.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/task.h"
#include "state/environment.h"

namespace quillmoor {

// How a file differs from the last commit.
enum class GitChange : std::uint8_t { None, New, Changed, Deleted };

// An operation that stopped half-way and waits for the user in a terminal.
enum class GitOperation : std::uint8_t {
  None,
  Merge,
  Rebase,
  CherryPick,
  Revert,
  Bisect,
  ApplyMailbox
};

// The state of the work tree holding a project folder.
struct GitStatus {
  std::string workdir;   // the work tree's root, without a trailing slash
  std::string git_dir;   // the repository's own folder (its .git), without a trailing slash
  std::string branch;    // the checked-out branch; empty while HEAD is detached
  std::string upstream;  // its upstream, e.g. "origin/main"; empty when it has none
  int ahead = 0;         // commits on the branch that its upstream lacks, as of the last fetch
  int behind = 0;        // commits on the upstream that the branch lacks
  GitOperation operation = GitOperation::None;
  bool detached = false;
  bool index_locked = false;
  bool has_identity = false;  // user.name and user.email are both set
  // The files under the project folder that differ from HEAD, by absolute path.
  std::map<std::string, GitChange, std::less<>> changes;

  bool operator==(const GitStatus&) const = default;

  GitChange change_of(std::string_view path) const {
    const auto it = changes.find(path);
    return it == changes.end() ? GitChange::None : it->second;
  }
};

// One commit that touched a file, and the file's path (inside the work tree) in it.
struct GitCommit {
  std::string id;
  std::string date;  // the author's date, "YYYY-MM-DD HH:MM"
  std::string author;
  std::string subject;
  std::string path;

  bool operator==(const GitCommit&) const = default;
};

// Reads repositories off the UI thread. Each call returns at once; `done` is called on the UI
// thread unless the returned Cancel was called first.
class GitReader {
 public:
  template <class T>
  using Done = std::function<void(T)>;

  virtual ~GitReader() = default;

  // The work tree holding `project_folder`, with the changes under that folder; nothing when
  // the folder is not inside a git work tree.
  virtual Cancel read_status(std::string project_folder, Done<std::optional<GitStatus>> done) = 0;
  // The commits that changed the file at the absolute path `file`, newest first, following
  // the file across renames, at most `limit` of them.
  virtual Cancel read_history(std::string file, std::size_t limit,
                              Done<Result<std::vector<GitCommit>>> done) = 0;
  // The text of `path` (inside the work tree `workdir`) as the commit `commit` holds it.
  virtual Cancel read_file_at(std::string workdir, std::string commit, std::string path,
                              Done<Result<std::string>> done) = 0;
};

// How long one git run (a commit, a push, a fetch) may take before it is stopped.
inline constexpr std::chrono::milliseconds kGitTimeLimit{180'000};

// Whether git knows who commits: from its configuration as the reader found it, or from the
// author and committer variables of `env`, which git takes before any configuration.
bool knows_identity(const GitStatus& status, const Environment& env);

// What the top bar says while an operation waits or HEAD is detached or the index is locked;
// nothing when the work tree is ready for a commit.
std::optional<std::string> git_state_text(const GitStatus& status);
// Why Commit and Pull wait, for their title; nothing when they need not wait.
std::optional<std::string> git_blocked_reason(const GitStatus& status);

// The message the commit dialog starts with: "Publish “{title}”" when the only change since
// the last commit is one publish (one title, one post), otherwise "Update {n} posts".
std::string commit_message(const std::vector<std::string>& published_titles, std::size_t posts);

// The environment of every git run: `env` as the user has it, but no prompt ever waits for a
// terminal or a window; credential helpers, the SSH agent and the user's SSH configuration
// still work.
Environment git_environment(Environment env);

// The arguments of the runs that commit `paths` (absolute, inside the work tree) with
// `message`: stage them (new, changed and deleted alike), then commit exactly them.
std::vector<std::vector<std::string>> commit_commands(const std::vector<std::string>& paths,
                                                      const std::string& message);

// What a failed git run says: its last lines, or how it ended when it said nothing.
std::string git_failure_text(std::string_view what, std::string_view output);

}  // namespace quillmoor
