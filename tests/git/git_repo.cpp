/*
 * Builds real repositories by running the `git` program and collecting its output. Each run goes
 * through run_git, which first calls git_home so that the child process inherits the replaced
 * environment. make_repository sets an identity and creates a bare origin and a work tree with one
 * pushed commit; push_from_elsewhere then moves that origin ahead through a second clone. The home
 * folder is shared by the whole process, so an identity change lasts until set_global_identity is
 * called again.
 */
#include "git_repo.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace quillmoor::test {

namespace fs = std::filesystem;

std::string run_git(const fs::path& folder, const std::vector<std::string>& args, bool may_fail) {
  (void)git_home();
  // Holds pointers into `folder` and `args`, which outlive the call, and ends with the null that
  // g_spawn_sync expects.
  std::vector<const char*> argv{"git", "-C", folder.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &out, nullptr, &status, &error);
  // `out` stays null when git could not be started; the result is then empty.
  std::string output = out ? out : "";
  g_free(out);
  if (error) g_error_free(error);
  if (!may_fail) {
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
        << "git " << (args.empty() ? "" : args.front()) << " failed in " << folder;
  }
  return output;
}

const fs::path& git_home() {
  static const fs::path home = [] {
    // Static, so that the folder outlives this initialiser, which runs once.
    static TempDir dir;
    const fs::path path = dir.path();
    ::setenv("HOME", path.c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", (path / ".gitconfig").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
    // These variables would take precedence over the `-C` folder's repository or the identity in
    // the configuration file.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                             "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
      ::unsetenv(name);
    return path;
  }();
  return home;
}

void set_global_identity(bool present) {
  std::ofstream config(git_home() / ".gitconfig", std::ios::trunc);
  config << "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n";
  if (present) config << "[user]\n\tname = Ann Writer\n\temail = ann@example.org\n";
}

OriginAndClone make_repository(const fs::path& work, const fs::path& origin) {
  set_global_identity(true);
  run_git(origin.parent_path(), {"init", "-q", "--bare", "-b", "main", origin.string()});
  run_git(work, {"init", "-q", "-b", "main"});
  run_git(work, {"remote", "add", "origin", origin.string()});
  { std::ofstream(work / "README") << "A site.\n"; }
  run_git(work, {"add", "-A"});
  run_git(work, {"commit", "-q", "-m", "First"});
  run_git(work, {"push", "-q", "-u", "origin", "main"});
  return {origin, work};
}

void push_from_elsewhere(const OriginAndClone& repo, const std::string& relative,
                         const std::string& text) {
  const fs::path other = repo.origin.parent_path() / "elsewhere";
  // A second call reuses the clone, so it pulls first to avoid a rejected push.
  if (!fs::exists(other))
    run_git(repo.origin.parent_path(), {"clone", "-q", repo.origin.string(), other.string()});
  run_git(other, {"pull", "-q", "--ff-only"});
  fs::create_directories((other / relative).parent_path());
  std::ofstream(other / relative) << text;
  run_git(other, {"add", "-A"});
  run_git(other, {"commit", "-q", "-m", "From elsewhere"});
  run_git(other, {"push", "-q"});
}

}  // namespace quillmoor::test
