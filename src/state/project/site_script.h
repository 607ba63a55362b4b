#pragma once

// Running the project's command after a publish: its site-data script unless the project
// names another. The views reach it as a service, so tests hand in a runner that they
// complete themselves instead of starting a program.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"
#include "state/environment.h"
#include "state/model.h"
#include "state/user/trust_store.h"

namespace quillmoor {

// The absolute path of the program `name` as a shell in `working_folder` would find it:
// a name with a slash is taken relative to that folder, any other is looked for in the
// folders of `search_path` (PATH syntax; an empty or relative entry is relative to
// `working_folder`). Nothing when no executable regular file is found. Start-up resolves
// the site program once with it, so that a name is never looked up in a project folder.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path,
                                        const std::string& working_folder);

// How one run of the site script ended.
struct SiteScriptOutcome {
  std::optional<int> exit_code{};           // set when the program exited by itself
  std::optional<int> signal{};              // set when a signal ended it
  bool timed_out = false;                   // it outlived the time limit and was stopped
  std::chrono::milliseconds time_limit{0};  // the limit it outlived
  std::string output{};                     // the end of its merged standard output and error
  std::string start_error{};                // why it could not be started, if it could not

  bool operator==(const SiteScriptOutcome&) const = default;
};

// A program and its arguments, run without a shell.
using SiteCommand = std::vector<std::string>;

class SiteScriptRunner {
 public:
  using Done = std::function<void(SiteScriptOutcome)>;

  virtual ~SiteScriptRunner() = default;

  // Starts `command` (not empty) in `project_folder` and returns at once. `done` is called
  // once on the UI thread when the program has ended, unless the returned Cancel was called
  // first. Cancelling drops the report and ends the program with everything it started.
  virtual Cancel start(const std::string& project_folder, SiteCommand command, Done done) = 0;
};

// The program word that stands for node as start-up found it.
inline constexpr std::string_view kNodeProgram = "node";
// The site-data script, relative to the project folder.
inline constexpr std::string_view kSiteScriptPath = "scripts/generate-blog-data.js";

// What runs in the project in `folder` after a publish: the project's `publish_command`
// when it has one (an empty one runs nothing), otherwise node with the site-data script
// when the project has that script; nothing when neither applies.
std::optional<SiteCommand> after_publish_command(const ProjectConfig& config,
                                                 const std::string& folder);
// The command as a shell would read it back, for the user to judge: words apart by one
// space, a word with anything but letters, digits and -_./=:,+@% between single quotes. A
// word holding a character that hides or reorders what is shown (a control, a
// bidirectional or zero-width mark) is written $'...' with those characters escaped.
std::string command_line(const SiteCommand& command);

// What the user said about the command the project in `folder` runs after a publish now.
struct CommandTrust {
  std::optional<SiteCommand> command;  // nothing when the project runs none
  std::optional<bool> answer;          // "Run" or "Don't run", when the user answered

  // Whether the project's command may run. Other things the project would run on the
  // user's behalf (its git hooks) go by the same answer.
  bool trusted() const { return command && answer == true; }
};
CommandTrust command_trust(const TrustStore& trust, const ProjectConfig& config,
                           const std::string& folder);

// The words the user's answer for git is kept under when the project runs no command of its
// own: git itself, which runs the repository's hooks.
inline const SiteCommand kGitCommand{"git"};

// What the project's git runs (commit, push, pull, which run its hooks) go by: the answer for
// the project's own command when it has one, otherwise the answer for `kGitCommand`.
CommandTrust git_trust(const TrustStore& trust, const ProjectConfig& config,
                       const std::string& folder);

// How long the script may run before it is stopped.
inline constexpr std::chrono::milliseconds kSiteScriptTimeLimit{120'000};

// The environment the script runs in, as "NAME=value" entries: `env` without the API keys.
std::vector<std::string> site_script_environment(const Environment& env);

// The last `count` lines of `text`, without a trailing line end.
std::string last_lines(std::string_view text, std::size_t count);

// What the notice says about a finished run.
std::string describe_outcome(const SiteScriptOutcome& outcome);

}  // namespace quillmoor
