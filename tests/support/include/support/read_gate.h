#pragma once

// Holds a read of the lists at one of its steps (`ProjectStore::on_read_step`) until the
// test lets it go on, so that a test sees what shows meanwhile without timing anything.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "state/project/project_store.h"

namespace quillmoor::test {

class ReadGate {
 public:
  explicit ReadGate(ReadStep at) : m_at(at) {}
  ~ReadGate() { open(); }

  // What the store calls: waits at the gate's step while it is closed.
  std::function<void(ReadStep)> hook() {
    return [this](ReadStep step) {
      if (step != m_at) return;
      std::unique_lock lock(m_mutex);
      m_reached = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_open; });
    };
  }
  // Whether a read waits at the gate, waiting a while for one to come.
  bool reached() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_reached; });
  }
  void open() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  ReadStep m_at;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_reached = false;
  bool m_open = false;
};

}  // namespace quillmoor::test
