#pragma once

#include <chrono>

#include "core/task.h"
#include "ui/host.h"

namespace quillmoor {

// Completes with true after `delay` on the host's clock. A task destroyed while it waits
// stops the timer.
inline Pending<bool> sleep_for(Host& host, std::chrono::milliseconds delay) {
  return Pending<bool>([&host, delay](auto complete) {
    return host.start_timer(delay, [complete] { complete(true); });
  });
}

}  // namespace quillmoor
