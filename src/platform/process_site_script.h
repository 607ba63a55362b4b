#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/environment.h"
#include "state/project/site_script.h"

namespace quillmoor {

// How long a stopped command's process group has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kSiteScriptKillGrace{5000};

namespace detail {
struct SiteScriptRun;
}

// Runs a command as a program (no shell) in the project folder, with `environment` minus
// the API keys. The program word "node" stands for `node`, which start-up found; a program
// that is not an absolute path is looked up with `find_program`: a name with a slash from the
// project folder, as the project's own command means it, a bare name on the PATH from our own
// working folder, never from the project's. Its standard output and error are merged and the
// end kept for the report. The command leads a process group of its own, and a run lasts
// until the command has exited and its output is closed, which a background child that
// still writes there keeps open. A run that outlives `time_limit`, or whose Cancel is
// called, has its whole group stopped: SIGTERM, then SIGKILL after `kill_grace` if anything
// of it is left. A run stopped at the limit is reported as timed out, a cancelled one not
// at all.
// Destroying the runner ends the groups of its runs still going at once (see the
// destructor) and reports none of them. Completions arrive on the main context that was the
// thread's default when the run started.
class ProcessSiteScript final : public SiteScriptRunner {
 public:
  ProcessSiteScript(std::string node, Environment environment,
                    std::chrono::milliseconds time_limit = kSiteScriptTimeLimit,
                    std::chrono::milliseconds kill_grace = kSiteScriptKillGrace)
      : m_node(std::move(node)),
        m_environment(std::move(environment)),
        m_time_limit(time_limit),
        m_kill_grace(kill_grace) {}
  ProcessSiteScript(const ProcessSiteScript&) = delete;
  ProcessSiteScript& operator=(const ProcessSiteScript&) = delete;
  ~ProcessSiteScript() override;

  Cancel start(const std::string& project_folder, SiteCommand command, Done done) override;

 private:
  // The full path of the program `word` names, or nothing when there is none.
  std::optional<std::string> program_path(const std::string& word,
                                          const std::string& project_folder) const;

  std::string m_node;
  Environment m_environment;
  std::chrono::milliseconds m_time_limit;
  std::chrono::milliseconds m_kill_grace;
  std::vector<std::weak_ptr<detail::SiteScriptRun>> m_runs;  // every run that may be going
};

}  // namespace quillmoor
