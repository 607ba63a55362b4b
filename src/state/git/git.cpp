#include "state/git/git.h"

#include <fmt/format.h>

#include "state/project/site_script.h"

namespace quillmoor {

namespace {

const char* operation_text(GitOperation operation) {
  switch (operation) {
    case GitOperation::None:
      return nullptr;
    case GitOperation::Merge:
      return "Merge in progress";
    case GitOperation::Rebase:
      return "Rebase in progress";
    case GitOperation::CherryPick:
      return "Cherry-pick in progress";
    case GitOperation::Revert:
      return "Revert in progress";
    case GitOperation::Bisect:
      return "Bisect in progress";
    case GitOperation::ApplyMailbox:
      return "Patch series in progress";
  }
  return nullptr;
}

// How many lines of a failed run the notice shows.
constexpr std::size_t kShownLines = 4;

}  // namespace

bool knows_identity(const GitStatus& status, const Environment& env) {
  if (status.has_identity) return true;
  for (const char* name :
       {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"})
    if (!env.non_empty(name)) return false;
  return true;
}

std::optional<std::string> git_state_text(const GitStatus& status) {
  if (const char* text = operation_text(status.operation)) return text;
  if (status.index_locked) return "Index locked";
  if (status.detached) return "Detached HEAD";
  return std::nullopt;
}

std::optional<std::string> git_blocked_reason(const GitStatus& status) {
  if (const char* text = operation_text(status.operation))
    return fmt::format("{}: finish it in a terminal first.", text);
  if (status.index_locked)
    return "The index is locked: another git program is running, or one ended without removing "
           ".git/index.lock.";
  if (status.detached) return "HEAD is detached: check out a branch in a terminal first.";
  return std::nullopt;
}

std::string commit_message(const std::vector<std::string>& published_titles, std::size_t posts) {
  if (published_titles.size() == 1 && posts <= 1)
    return fmt::format("Publish “{}”", published_titles.front());
  return fmt::format("Update {} posts", posts);
}

Environment git_environment(Environment env) {
  // The repository is the one the project folder lies in, whatever the user's shell pointed
  // git at.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY"})
    env.variables.erase(name);
  // No terminal prompt, and an empty askpass, which also stops git from falling back on
  // core.askPass or SSH_ASKPASS: a missing password fails with git's own explanation.
  env.variables["GIT_TERMINAL_PROMPT"] = "0";
  env.variables["GIT_ASKPASS"] = "";
  // ssh asks on the terminal only, and the runs have none: it then fails instead of waiting.
  env.variables["SSH_ASKPASS_REQUIRE"] = "never";
  env.variables["GIT_MERGE_AUTOEDIT"] = "no";
  return env;
}

std::vector<std::vector<std::string>> commit_commands(const std::vector<std::string>& paths,
                                                      const std::string& message) {
  // Literal pathspecs: a file name with * or [ names that file, not a pattern.
  std::vector<std::string> add{"git", "--literal-pathspecs", "add", "-A", "--"};
  std::vector<std::string> commit{"git", "--literal-pathspecs", "commit", "-m", message, "--"};
  add.insert(add.end(), paths.begin(), paths.end());
  commit.insert(commit.end(), paths.begin(), paths.end());
  return {add, commit};
}

std::string git_failure_text(std::string_view what, std::string_view output) {
  const std::string lines = last_lines(output, kShownLines);
  if (lines.empty()) return fmt::format("{}.", what);
  return fmt::format("{}: {}", what, lines);
}

}  // namespace quillmoor
