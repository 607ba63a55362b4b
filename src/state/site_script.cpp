#include "state/site_script.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace quillmoor {

namespace {

class SpawnActions {
 public:
  SpawnActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (m_ok) ::posix_spawn_file_actions_destroy(&m_actions);
  }
  bool ok() const { return m_ok; }
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
  bool m_ok = false;
};

}  // namespace

void ProcessSiteScript::run(const std::string& project_folder) {
  std::string program = m_program;
  std::string script = "scripts/generate-blog-data.js";
  char* argv[] = {program.data(), script.data(), nullptr};

  // Whatever this program has buffered comes out before the script's own output.
  std::fflush(nullptr);
  SpawnActions actions;
  if (!actions.ok() ||
      ::posix_spawn_file_actions_addchdir_np(actions.get(), project_folder.c_str()) != 0)
    return;
  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv, environ) != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quillmoor
