#pragma once

// The command that follows a publish (the site's data script unless the project names
// another): run in the background, one run at a time, and reported through the notice area.
// The project's command runs only once the user trusts it: the first publish asks.

#include <memory>
#include <optional>
#include <string>

#include "screens/app_state.h"
#include "state/project/site_script.h"

namespace quillmoor {

// One run asked for: the project's command and the folder it runs in.
struct SiteRequest {
  std::string project_folder;
  SiteCommand command;
  // Whether "Run" runs the command now; a question asked for git only keeps the answer.
  bool run_now = true;

  bool operator==(const SiteRequest&) const = default;
};

// Asks the site-script service for runs, one at a time. A publish while a command runs
// asks for one more run, of the latest command, once it ends, however many publishes there
// were meanwhile. Every run says "Updating site data…" while it lasts and its outcome when
// it ends. Destroying the queue drops the report of a run still going.
//
// A command runs only when the user's answer for it (`Services::trust`) is "Run". Without
// an answer, `question` holds the request until the user answers it (`answer`); after
// "Don't run", each publish says so in the notice, whose "Review" asks again.
class SiteDataQueue : public std::enable_shared_from_this<SiteDataQueue> {
 public:
  SiteDataQueue(AppState state, Cell<std::optional<SiteRequest>> question)
      : m_state(std::move(state)), m_question(std::move(question)) {}
  SiteDataQueue(const SiteDataQueue&) = delete;
  SiteDataQueue& operator=(const SiteDataQueue&) = delete;
  ~SiteDataQueue();

  // Runs `command` in `project_folder` now, or after the run that is going, or once the
  // user lets it. When the user said not to run it and `refused` is given, no notice of the
  // queue's own says so: `refused` gets the "Review" action, for the caller's notice to
  // carry beside its own news.
  void request(std::string project_folder, SiteCommand command,
               std::optional<NoticeAction>* refused = nullptr);
  // The user's answer to the question that shows: remembered for its project, and "Run"
  // runs its command.
  void answer(bool run);
  // Asks about `request` again.
  void review(SiteRequest request);

 private:
  void run_or_wait(SiteRequest request);
  void start(SiteRequest request);
  void tell_not_trusted(SiteRequest request);
  NoticeAction review_action(SiteRequest request);

  AppState m_state;
  Cell<std::optional<SiteRequest>> m_question;
  Cancel m_cancel_run;  // set while a run is going
  std::optional<SiteRequest> m_waiting;
};

// The queue holds the shared state, whose notice may hold the queue.
template <>
inline constexpr bool detail::kReleasedWithItsView<std::shared_ptr<SiteDataQueue>> = true;

}  // namespace quillmoor
