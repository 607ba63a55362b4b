#pragma once

// Opening a project as the program does, through a project store of the test's own that
// keeps no cache: the project file is settled (and written) and every list read.

#include <string>

#include "state/model.h"
#include "state/project/project_config.h"
#include "state/project/project_store.h"

namespace quillmoor::test {

inline ProjectPosts open_project(const std::string& folder) {
  return ProjectStore().open(folder);
}

inline LoadedProjectConfig open_project_file(const std::string& folder) {
  return ProjectStore().open_project_file(folder);
}

inline ProjectConfig open_project_config(const std::string& folder) {
  return open_project_file(folder).config;
}

}  // namespace quillmoor::test
