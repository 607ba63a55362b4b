#pragma once

#include <string>
#include <vector>

#include "state/site_script.h"

namespace quillmoor {

// A site-script runner that only notes the project folders it was asked to run in, so no
// test starts a real node.
class RecordingSiteScript final : public SiteScriptRunner {
 public:
  void run(const std::string& project_folder) override { runs.push_back(project_folder); }
  std::vector<std::string> runs;
};

}  // namespace quillmoor
