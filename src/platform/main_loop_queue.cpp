#include "platform/main_loop_queue.h"

#include <glib.h>

#include <utility>

#include "platform/guarded_call.h"

namespace quillmoor {

std::shared_ptr<MainLoopQueue> MainLoopQueue::create() {
  return std::shared_ptr<MainLoopQueue>(new MainLoopQueue());
}

void MainLoopQueue::post(std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return;
  m_waiting.push_back(std::move(work));
  if (m_scheduled) return;
  m_scheduled = true;
  // One source drains everything posted until it runs. It holds the queue alive, so a
  // source that fires after the owner is gone finds a closed queue, not freed memory.
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::run_waiting,
                  new std::shared_ptr<MainLoopQueue>(shared_from_this()),
                  [](gpointer data) { delete static_cast<std::shared_ptr<MainLoopQueue>*>(data); });
}

int MainLoopQueue::run_waiting(void* data) {
  auto& self = **static_cast<std::shared_ptr<MainLoopQueue>*>(data);
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(self.m_mutex);
    batch.swap(self.m_waiting);
    self.m_scheduled = false;
  }
  for (auto& work : batch) {
    {
      std::lock_guard lock(self.m_mutex);
      if (self.m_closed) break;
    }
    guarded_call("Posted work", work);
  }
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::close() {
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(m_mutex);
  m_closed = true;
  dropped.swap(m_waiting);
  // `dropped` is destroyed after the lock is released (declared first), so a
  // destructor that posts again cannot deadlock.
}

}  // namespace quillmoor
