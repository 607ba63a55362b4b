#pragma once

// Running the project's site-data script after a publish. The views reach it as a service,
// so tests hand in a runner that they complete themselves instead of starting a program.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"
#include "state/environment.h"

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

class SiteScriptRunner {
 public:
  using Done = std::function<void(SiteScriptOutcome)>;

  virtual ~SiteScriptRunner() = default;

  // Starts the site-data script of the project in `project_folder` and returns at once.
  // `done` is called once on the UI thread when the script has ended, unless the returned
  // Cancel was called first. Cancelling drops the report; the script still runs its course.
  virtual Cancel start(const std::string& project_folder, Done done) = 0;
};

// The site-data script's arguments after the program.
inline constexpr std::string_view kSiteScriptPath = "scripts/generate-blog-data.js";
// How long the script may run before it is stopped.
inline constexpr std::chrono::milliseconds kSiteScriptTimeLimit{120'000};

// The environment the script runs in, as "NAME=value" entries: `env` without the API keys.
std::vector<std::string> site_script_environment(const Environment& env);

// The last `count` lines of `text`, without a trailing line end.
std::string last_lines(std::string_view text, std::size_t count);

// What the notice says about a finished run.
std::string describe_outcome(const SiteScriptOutcome& outcome);

}  // namespace quillmoor
