#pragma once

// Running the project's site-data script after a publish. The views reach it as a service,
// so tests hand in a runner that records its calls instead of starting a program.

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// The absolute path of the program `name` as a shell in `working_folder` would find it:
// a name with a slash is taken relative to that folder, any other is looked for in the
// folders of `search_path` (PATH syntax; an empty or relative entry is relative to
// `working_folder`). Nothing when no executable regular file is found.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path,
                                        const std::string& working_folder);

class SiteScriptRunner {
 public:
  virtual ~SiteScriptRunner() = default;

  // Runs the site-data script of the project in `project_folder` and waits for it. How it
  // ends does not matter to the caller, so nothing is reported.
  virtual void run(const std::string& project_folder) = 0;
};

// Runs `program scripts/generate-blog-data.js` as a program (no shell) in the project
// folder. `program` must be an absolute path (`find_program`): a name looked up only once
// in the project folder could run a file of the project. Anything else is not run. Its
// output goes to our terminal.
class ProcessSiteScript final : public SiteScriptRunner {
 public:
  explicit ProcessSiteScript(std::string program) : m_program(std::move(program)) {}

  void run(const std::string& project_folder) override;

 private:
  std::string m_program;
};

}  // namespace quillmoor
