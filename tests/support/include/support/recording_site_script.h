#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "state/project/site_script.h"

namespace quillmoor::test {

// A site-script runner that notes the project folders it was asked to run in, and the
// commands, and never ends a run by itself, so no test starts a real program: a test ends
// the oldest run with `finish`, as if the program had done so.
class RecordingSiteScript final : public SiteScriptRunner {
 public:
  Cancel start(const std::string& project_folder, SiteCommand command, Done done) override {
    runs.push_back(project_folder);
    commands.push_back(std::move(command));
    auto pending = std::make_shared<Done>(std::move(done));
    m_running.push_back(pending);
    return [pending] { *pending = {}; };
  }

  // Ends the oldest run that has not ended, reporting `outcome` unless it was cancelled.
  void finish(SiteScriptOutcome outcome) {
    if (m_running.empty()) return;
    const auto pending = m_running.front();
    m_running.pop_front();
    if (*pending) (*pending)(std::move(outcome));
  }
  // How many runs have started and not ended.
  std::size_t running() const { return m_running.size(); }

  std::vector<std::string> runs;
  std::vector<SiteCommand> commands;

 private:
  std::deque<std::shared_ptr<Done>> m_running;
};

}  // namespace quillmoor::test
