#pragma once

// Running the project's site-data script after a publish. The views reach it as a service,
// so tests hand in a runner that records its calls instead of starting a program.

#include <string>

namespace quillmoor {

class SiteScriptRunner {
 public:
  virtual ~SiteScriptRunner() = default;

  // Runs the site-data script of the project in `project_folder` and waits for it. How it
  // ends does not matter to the caller, so nothing is reported.
  virtual void run(const std::string& project_folder) = 0;
};

// Runs `program scripts/generate-blog-data.js` as a program (no shell) in the project
// folder; `program` is looked up on the PATH when it has no slash. Its output goes to our
// terminal.
class ProcessSiteScript final : public SiteScriptRunner {
 public:
  explicit ProcessSiteScript(std::string program) : m_program(std::move(program)) {}

  void run(const std::string& project_folder) override;

 private:
  std::string m_program;
};

}  // namespace quillmoor
