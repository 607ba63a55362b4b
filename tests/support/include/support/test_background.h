#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "core/background.h"

namespace quillmoor::test {

// Background work for tests: done at once, in the call, and what follows it posted, unless
// the test holds it: then the work is done but what follows waits for `release`, as when
// the UI thread goes on while a read is under way. `use_thread` gives the work a thread of
// its own, as the program has.
class TestBackground final : public Background {
 public:
  explicit TestBackground(Executor& ui) : m_ui(ui) {}

  void run(Work work, std::function<void()> done) override {
    if (m_thread) return m_thread->run(std::move(work), std::move(done));
    work(std::stop_token{});
    if (hold)
      m_held.push_back(std::move(done));
    else
      m_ui.post(std::move(done));
  }

  // Posts what follows the held work, oldest first.
  void release() {
    while (!m_held.empty()) {
      m_ui.post(std::move(m_held.front()));
      m_held.pop_front();
    }
  }
  std::size_t held() const { return m_held.size(); }

  // From now on the work runs on a thread of its own.
  void use_thread() { m_thread = std::make_unique<WorkerThread>(m_ui); }

  bool hold = false;

 private:
  Executor& m_ui;
  std::deque<std::function<void()>> m_held;
  std::unique_ptr<WorkerThread> m_thread;
};

}  // namespace quillmoor::test
