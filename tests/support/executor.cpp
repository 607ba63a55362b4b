/*
 * Queues work from any thread and runs it, in posting order, on the thread that drains the queue.
 * The lock is released before an item runs, so work can post more work without deadlock.
 */
#include "support/executor.h"

#include "support/run_until.h"

namespace quillmoor::test {

void QueueExecutor::post(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
  }
  m_posted.notify_all();
}

std::optional<std::function<void()>> QueueExecutor::take() {
  std::lock_guard lock(m_mutex);
  if (m_queue.empty()) return std::nullopt;
  auto work = std::move(m_queue.front());
  m_queue.pop_front();
  return work;
}

void QueueExecutor::run_pending() {
  while (auto work = take()) (*work)();
}

bool QueueExecutor::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test::run_until([this] { run_pending(); }, done, limit,
                         [this] {
                           // Some conditions change on other threads without posting: look again
                           // soon.
                           std::unique_lock lock(m_mutex);
                           // A post ends the wait early; otherwise done is checked again after 5
                           // ms.
                           m_posted.wait_for(lock, 5ms, [this] { return !m_queue.empty(); });
                         });
}

}  // namespace quillmoor::test
