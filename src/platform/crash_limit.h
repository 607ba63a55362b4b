#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace quillmoor {

// What the window does when the page's process ends. A post that crashes the page would
// crash it again on every reload, so reloads are limited: a few a minute with the page as
// it was, then one more after the views dropped what they showed, then none.
class CrashLimit {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Now = std::function<TimePoint()>;

  static constexpr int kReloadsPerWindow = 3;
  static constexpr std::chrono::minutes kWindow{1};

  enum class Action {
    Reload,          // load the page again with the same tree
    ClearAndReload,  // tell the views to show less (no selection), then load the page again
    Stop,            // the page dies even without what it showed: leave it
  };

  explicit CrashLimit(Now now = &std::chrono::steady_clock::now) : m_now(std::move(now)) {}

  // Records a crash and says what to do about it.
  Action on_crash();

 private:
  Now m_now;
  std::deque<TimePoint> m_reloads;  // within the last window
  std::optional<TimePoint> m_cleared;
};

}  // namespace quillmoor
