#pragma once

// What happens in git after a publish, chosen per project by the user and kept in the user's
// state folder (after-publish.json), never in the project's repository.

#include <cstdint>
#include <string>

#include "core/error.h"
#include "state/user/user_folders.h"

namespace quillmoor {

enum class AfterPublish : std::uint8_t { Nothing, Commit, CommitAndPush };

// The choice for the project in `project_folder`; Nothing when none was made or the file
// cannot be read.
AfterPublish load_after_publish(const UserFolders& folders, const std::string& project_folder);
// Keeps `choice` for the project in `project_folder`, leaving the other projects' choices.
Done save_after_publish(const UserFolders& folders, const std::string& project_folder,
                        AfterPublish choice);

}  // namespace quillmoor
