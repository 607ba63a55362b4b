#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/executor.h"
#include "state/git/git.h"

namespace quillmoor {

// The readings themselves, each a blocking call on the calling thread. They use libgit2 in
// process and never run anything the repository names: libgit2 runs no hooks, and of the
// filters a .gitattributes file may ask for it applies only its own built-in line-ending and
// ident filters, never a clean or smudge command configured in the repository or by the user.
std::optional<GitStatus> git_status_of(const std::string& project_folder);
Result<std::vector<GitCommit>> git_history_of(const std::string& file, std::size_t limit);
Result<std::string> git_file_at(const std::string& workdir, const std::string& commit,
                                const std::string& path);

// The reader the views use: the readings run one after the other on a thread of the
// reader's own, and their results reach the UI thread through `ui`. Destroying the reader
// waits for the reading under way and drops the ones still waiting.
class Libgit2Reader final : public GitReader {
 public:
  explicit Libgit2Reader(Executor& ui);
  Libgit2Reader(const Libgit2Reader&) = delete;
  Libgit2Reader& operator=(const Libgit2Reader&) = delete;
  ~Libgit2Reader() override;

  Cancel read_status(std::string project_folder, Done<std::optional<GitStatus>> done) override;
  Cancel read_history(std::string file, std::size_t limit,
                      Done<Result<std::vector<GitCommit>>> done) override;
  Cancel read_file_at(std::string workdir, std::string commit, std::string path,
                      Done<Result<std::string>> done) override;

 private:
  template <class T>
  Cancel queue(std::function<T()> work, Done<T> done);
  void run();

  Executor& m_ui;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace quillmoor
