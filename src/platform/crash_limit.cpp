/*
 * Chooses the answer to a crash from the recent reloads and the last clearing: crashes at 0, 10
 * and 20 s reload, one at 30 s clears, and another before 90 s stops.
 */
#include "platform/crash_limit.h"

namespace quillmoor {

CrashLimit::Action CrashLimit::on_crash() {
  const TimePoint now = m_now();
  while (!m_reloads.empty() && now - m_reloads.front() >= kWindow) m_reloads.pop_front();
  if (m_cleared && now - *m_cleared < kWindow) return Action::Stop;
  if (static_cast<int>(m_reloads.size()) < kReloadsPerWindow) {
    m_reloads.push_back(now);
    return Action::Reload;
  }
  m_reloads.clear();
  m_cleared = now;
  return Action::ClearAndReload;
}

}  // namespace quillmoor
