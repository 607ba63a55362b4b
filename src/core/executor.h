#pragma once

#include <functional>

namespace quillmoor {

// Runs work on the UI thread. `post` may be called from any thread; the function runs
// later, on the UI thread, never inside the call to `post`.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace quillmoor
