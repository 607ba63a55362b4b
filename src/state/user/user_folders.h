#pragma once

// The program's own folders among the user's: where the settings, the state kept between
// runs (drafts, the window's layout) and the cache live. Start-up works them out once from
// the environment; everything below reaches them through this record.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "state/environment.h"

namespace quillmoor {

// The program's "quillmoor" folder in one of the user's base folders: under the XDG
// variable `variable` when it holds an absolute path, else under `home_default` in the home
// folder (HOME, else the password database). Nothing without a home folder.
std::optional<std::string> user_folder(const Environment& env, std::string_view variable,
                                       std::string_view home_default);

// Each folder is empty when the environment names no home folder for it: what would live
// there is then neither read nor written.
struct UserFolders {
  std::string config;  // $XDG_CONFIG_HOME/quillmoor: the settings, the trust answers
  std::string state;   // $XDG_STATE_HOME/quillmoor: drafts, the window's layout
  std::string cache;   // $XDG_CACHE_HOME/quillmoor: the lists' cache

  bool operator==(const UserFolders&) const = default;
};

UserFolders user_folders(const Environment& env);

// Creates one of the program's folders, with its missing ancestors, entered by the user
// only (mode 0700); an existing folder is left as it is.
Done create_private_folder(const std::string& folder);

}  // namespace quillmoor
