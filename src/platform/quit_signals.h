#pragma once

// Quitting on SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, `kill`, a closed
// terminal or session) the way closing the window does, instead of dying on the spot:
// dying would leave the site command running, since it leads a process group of its own
// that the terminal's Ctrl+C does not reach.

#include <functional>
#include <vector>

namespace quillmoor {

class QuitSignals {
 public:
  // From now on each of the three signals calls `quit` once on the thread's default main
  // context. A signal the program was started with ignored (nohup) stays ignored. Once
  // one has come, all three are left to their default again, so a second signal while
  // quitting takes its time ends the program at once.
  explicit QuitSignals(std::function<void()> quit);
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  // Leaves the signals still watched to their default.
  ~QuitSignals();

  // The signal that asked to quit; 0 while none has.
  int received() const { return m_received; }

 private:
  struct Watch;
  static int on_signal(void* watch);
  void stop_watching();

  std::function<void()> m_quit;
  std::vector<Watch*> m_watches;
  int m_received = 0;
};

}  // namespace quillmoor
