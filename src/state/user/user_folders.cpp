/*
 * Turns environment variables into the program's folder paths and makes such a folder on request.
 * Working out a path only joins text; the disk is touched in create_private_folder alone.
 */
#include "state/user/user_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "state/disk/files.h"

namespace quillmoor {

// With the variable set to "/x" the result is "/x/quillmoor"; an unset or relative one falls
// through to the home folder.
std::optional<std::string> user_folder(const Environment& env, std::string_view variable,
                                       std::string_view home_default) {
  // Relative values of the XDG variables are invalid and ignored.
  if (auto xdg = env.get(variable); xdg && xdg->starts_with('/'))
    return join_path(std::string(*xdg), "quillmoor");
  // Start-up fills in HOME from the account when the environment has none.
  if (auto home = env.get("HOME"); home && home->starts_with('/'))
    return join_path(join_path(std::string(*home), home_default), "quillmoor");
  return std::nullopt;
}

UserFolders user_folders(const Environment& env) {
  return {
      .config = user_folder(env, "XDG_CONFIG_HOME", ".config").value_or(""),
      .state = user_folder(env, "XDG_STATE_HOME", ".local/state").value_or(""),
      .cache = user_folder(env, "XDG_CACHE_HOME", ".cache").value_or(""),
  };
}

Done create_private_folder(const std::string& folder) {
  if (is_directory(folder)) return {};
  if (auto made = create_directories(std::string(path_parent(folder))); !made) return made;
  // EEXIST counts as success, since another process may make the folder between the check above
  // and this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_error(errno));
  return {};
}

}  // namespace quillmoor
