#pragma once

// Work that must not hold up the window: a whole read of a large project's lists, for one.
// The views hand it to a `Background` with what to do with its result, which then runs on
// the UI thread. Start-up gives the views a `WorkerThread`.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/executor.h"

namespace quillmoor {

class Background {
 public:
  virtual ~Background() = default;

  // Runs `work` away from the UI thread, then `done` on the UI thread. Work that has not
  // started when the runner ends is dropped, and so is its `done`; work under way is asked
  // to stop through its token, and may end early (its `done` is then dropped too).
  using Work = std::function<void(std::stop_token)>;
  virtual void run(Work work, std::function<void()> done) = 0;
};

// One thread of its own that does the work in the order it was given; each `done` is
// posted to `ui`. Its end asks the work under way to stop and waits for it, so nothing is
// posted after it.
class WorkerThread final : public Background {
 public:
  explicit WorkerThread(Executor& ui) : m_ui(ui), m_thread([this] { loop(); }) {}
  ~WorkerThread() override {
    {
      const std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_jobs.clear();
    }
    m_stop.request_stop();
    m_wake.notify_one();
    m_thread.join();
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void run(Work work, std::function<void()> done) override {
    {
      const std::lock_guard lock(m_mutex);
      m_jobs.emplace_back(std::move(work), std::move(done));
    }
    m_wake.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      auto [work, done] = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      work(m_stop.get_token());
      if (!m_stop.stop_requested()) m_ui.post(std::move(done));
      lock.lock();
    }
  }

  Executor& m_ui;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::pair<Work, std::function<void()>>> m_jobs;
  bool m_stopping = false;
  std::stop_source m_stop;
  std::thread m_thread;
};

}  // namespace quillmoor
