/*
 * Polls a condition by alternating a step that makes progress with a wait, until it holds or a
 * time limit passes.
 */
#include "support/run_until.h"

#include <thread>

#include "ui/headless_host.h"

namespace quillmoor::test {

bool run_until(const std::function<void()>& run, const std::function<bool()>& done,
               std::chrono::milliseconds limit, const std::function<void()>& wait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    run();
    if (done()) return true;
    // The limit is tested after `done`, so even a limit of zero gets one run and one check.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    wait();
  }
}

bool pump_until(HeadlessHost& host, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
  return run_until([&host] { host.run_until_idle(); }, done, limit,
                   [] { std::this_thread::sleep_for(1ms); });
}

}  // namespace quillmoor::test
