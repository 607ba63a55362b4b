#pragma once

// The project folders the user opened last, newest first, for the setup screen. Kept in
// "recent.json" in the user's state folder ($XDG_STATE_HOME/quillmoor), apart from the
// settings: losing it costs nothing but the list, so a missing or broken file gives an
// empty one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/user/user_folders.h"

namespace quillmoor {

// How many folders the list keeps.
inline constexpr std::size_t kRecentProjects = 5;

// Full path of "recent.json"; empty without a home folder (nothing is then read or written).
std::string recent_projects_path(const UserFolders& folders);

// The stored folders, newest first, at most kRecentProjects of them; entries that are not
// absolute paths, and repeats, are left out.
std::vector<std::string> load_recent_projects(const UserFolders& folders);
std::vector<std::string> parse_recent_projects(std::string_view json);

// `folder` first, then the others it does not repeat, cut to kRecentProjects.
std::vector<std::string> with_recent_project(std::vector<std::string> recent, std::string folder);

// Puts `folder` at the head of the stored list and writes it atomically, unless it is
// there already. A failure is also logged.
Done remember_recent_project(const std::string& folder, const UserFolders& folders);

}  // namespace quillmoor
