#pragma once

#include <chrono>
#include <functional>

namespace quillmoor {
class HeadlessHost;
}

namespace quillmoor::test {

using namespace std::chrono_literals;

// Calls `run` (which runs the work queued on the test's thread) until `done` holds, with
// `wait` between rounds: replies arrive on other threads, so the queue must be looked at
// again until then. False when `limit` passes first; the limit only stops a hang.
bool run_until(const std::function<void()>& run, const std::function<bool()>& done,
               std::chrono::milliseconds limit, const std::function<void()>& wait);

// Runs the host's posted work, also what other threads post meanwhile, until `done`
// holds. False when `limit` passes first.
bool pump_until(HeadlessHost& host, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 10s);

}  // namespace quillmoor::test
