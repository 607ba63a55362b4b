#pragma once

// The UI thread of a test that has no host: an executor the test pumps itself, and tasks
// run to their end on it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/executor.h"
#include "core/task.h"

namespace quillmoor::test {

using namespace std::chrono_literals;

// Work posted from any thread runs when the test pumps.
class QueueExecutor final : public Executor {
 public:
  void post(std::function<void()> work) override;

  // Runs posted work until `done` holds; false if `limit` passes first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

  // Runs what is queued now and whatever that work posts.
  void run_pending();

 private:
  std::optional<std::function<void()>> take();

  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_queue;
};

// Starts `task` and pumps `executor` until it finishes; nothing if it never does.
template <class T>
std::optional<T> run_task(QueueExecutor& executor, Task<T> task) {
  bool finished = false;
  task.start([&finished] { finished = true; });
  if (!executor.run_until([&finished] { return finished; })) return std::nullopt;
  return task.result();
}

// "reply: {text}" or "error: {display text}": one string to compare in a table.
inline std::string shown(const Result<std::string>& result) {
  return result ? "reply: " + *result : "error: " + result.error().text;
}

}  // namespace quillmoor::test
