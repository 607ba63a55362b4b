#pragma once

// The first load of the lists, started as the program starts so that it reads the project
// while the window and its page are being set up, and taken by the first view that needs
// the lists.

#include <optional>
#include <string>

#include "state/model.h"

namespace quillmoor {

// Starts `load_project(folder)` on a thread of its own.
void prefetch_project(std::string folder);

// The project `prefetch_project` read for `folder`, once it is done; nothing when no read
// was started for that folder or it was already taken.
std::optional<ProjectPosts> take_prefetched_project(const std::string& folder);

}  // namespace quillmoor
