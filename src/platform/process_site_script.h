#pragma once

#include <chrono>
#include <string>

#include "state/environment.h"
#include "state/site_script.h"

namespace quillmoor {

// Runs `program scripts/generate-blog-data.js` as a program (no shell) in the project
// folder, with `environment` minus the API keys; a `program` that is not an absolute path
// is looked up with `find_program` from our own working folder, never from the project's. Its standard output and error are merged and the end kept for the report.
// A run that outlives `time_limit` gets SIGTERM, then SIGKILL a moment later. Completions
// arrive on the main context that was the thread's default when the run started.
class ProcessSiteScript final : public SiteScriptRunner {
 public:
  ProcessSiteScript(std::string program, Environment environment,
                    std::chrono::milliseconds time_limit = kSiteScriptTimeLimit)
      : m_program(std::move(program)),
        m_environment(std::move(environment)),
        m_time_limit(time_limit) {}

  Cancel start(const std::string& project_folder, Done done) override;

 private:
  std::string m_program;
  Environment m_environment;
  std::chrono::milliseconds m_time_limit;
};

}  // namespace quillmoor
