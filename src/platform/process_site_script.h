#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "state/environment.h"
#include "state/project/site_script.h"

namespace quillmoor {

// Runs a command as a program (no shell) in the project folder, with `environment` minus
// the API keys. The program word "node" stands for `node`, which start-up found; a program
// that is not an absolute path is looked up with `find_program`: a name with a slash from the
// project folder, as the project's own command means it, a bare name on the PATH from our own
// working folder, never from the project's. Its standard output and error are merged and the
// end kept for the report. A run that outlives `time_limit` gets SIGTERM, then SIGKILL a
// moment later. Completions arrive on the main context that was the thread's default when
// the run started.
class ProcessSiteScript final : public SiteScriptRunner {
 public:
  ProcessSiteScript(std::string node, Environment environment,
                    std::chrono::milliseconds time_limit = kSiteScriptTimeLimit)
      : m_node(std::move(node)), m_environment(std::move(environment)), m_time_limit(time_limit) {}

  Cancel start(const std::string& project_folder, SiteCommand command, Done done) override;

 private:
  // The full path of the program `word` names, or nothing when there is none.
  std::optional<std::string> program_path(const std::string& word,
                                          const std::string& project_folder) const;

  std::string m_node;
  Environment m_environment;
  std::chrono::milliseconds m_time_limit;
};

}  // namespace quillmoor
