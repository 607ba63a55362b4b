#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmoor {

// Work handed to the GLib main loop from any thread. Functions run on the thread that
// runs the default main context, in the order they were posted, never inside `post`.
class MainLoopQueue : public std::enable_shared_from_this<MainLoopQueue> {
 public:
  static std::shared_ptr<MainLoopQueue> create();

  void post(std::function<void()> work);

  // Drops the waiting work; later posts are ignored. Call it on the main loop's thread.
  void close();

 private:
  MainLoopQueue() = default;
  static int run_waiting(void* self);

  std::mutex m_mutex;
  std::vector<std::function<void()>> m_waiting;
  bool m_scheduled = false;
  bool m_closed = false;
};

}  // namespace quillmoor
