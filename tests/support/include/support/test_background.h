#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "core/background.h"

namespace quillmoor::test {

// Background work for tests: done at once, in the call, unless the test holds it (then it
// waits for `release`) or asks for a thread of its own, as the program has.
class TestBackground final : public Background {
 public:
  explicit TestBackground(Executor& ui) : m_ui(ui) {}

  void run(std::function<void()> work, std::function<void()> done) override {
    if (m_thread) return m_thread->run(std::move(work), std::move(done));
    if (hold) {
      m_held.emplace_back(std::move(work), std::move(done));
      return;
    }
    work();
    m_ui.post(std::move(done));
  }

  // Does the held work, oldest first, and posts what follows each.
  void release() {
    while (!m_held.empty()) {
      auto [work, done] = std::move(m_held.front());
      m_held.pop_front();
      work();
      m_ui.post(std::move(done));
    }
  }
  std::size_t held() const { return m_held.size(); }

  // From now on the work runs on a thread of its own.
  void use_thread() { m_thread = std::make_unique<WorkerThread>(m_ui); }

  bool hold = false;

 private:
  Executor& m_ui;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_held;
  std::unique_ptr<WorkerThread> m_thread;
};

}  // namespace quillmoor::test
