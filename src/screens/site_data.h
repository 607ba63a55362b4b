#pragma once

// The command that follows a publish (the site's data script unless the project names
// another): run in the background, one run at a time, and reported through the notice area.

#include <optional>
#include <string>
#include <utility>

#include "screens/app_state.h"
#include "state/project/site_script.h"

namespace quillmoor {

// Asks the site-script service for runs, one at a time. A publish while a command runs
// asks for one more run, of the latest command, once it ends, however many publishes there
// were meanwhile. Every run says "Updating site data…" while it lasts and its outcome when
// it ends. Destroying the queue drops the report of a run still going.
class SiteDataQueue {
 public:
  explicit SiteDataQueue(AppState state) : m_state(std::move(state)) {}
  SiteDataQueue(const SiteDataQueue&) = delete;
  SiteDataQueue& operator=(const SiteDataQueue&) = delete;
  ~SiteDataQueue();

  // Runs `command` in `project_folder` now, or after the run that is going.
  void request(std::string project_folder, SiteCommand command);

 private:
  using Request = std::pair<std::string, SiteCommand>;

  void start(Request request);

  AppState m_state;
  Cancel m_cancel_run;  // set while a run is going
  std::optional<Request> m_waiting;
};

// The queue holds the shared state, whose notice may hold the queue.
template <>
inline constexpr bool detail::kReleasedWithItsView<std::shared_ptr<SiteDataQueue>> = true;

}  // namespace quillmoor
