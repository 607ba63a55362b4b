#include "state/site_script.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "state/files.h"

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

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, std::string_view search_path,
                                        const std::string& working_folder) {
  if (name.empty()) return std::nullopt;
  const auto found = [&](std::string_view folder,
                         std::string_view file) -> std::optional<std::string> {
    std::string path = join_path(join_path(working_folder, folder), file);
    if (is_executable_file(path)) return path;
    return std::nullopt;
  };
  if (name.find('/') != std::string_view::npos) return found("", name);
  while (true) {
    const size_t colon = search_path.find(':');
    if (auto path = found(search_path.substr(0, colon), name)) return path;
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

void ProcessSiteScript::run(const std::string& project_folder) {
  if (!m_program.starts_with('/')) return;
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
  if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv, environ) != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quillmoor
