#include "screens/site_data.h"

#include <utility>

#include "screens/notice.h"
#include "screens/trust_dialog.h"
#include "state/project/site_script.h"

namespace quillmoor {

SiteDataQueue::~SiteDataQueue() {
  if (m_cancel_run) m_cancel_run();
}

void SiteDataQueue::request(std::string project_folder, SiteCommand command,
                            std::optional<NoticeAction>* refused) {
  SiteRequest request{std::move(project_folder), std::move(command)};
  const std::optional<bool> answer =
      m_state.services->trust.answer(request.project_folder, request.command);
  if (!answer) {
    // The latest publish's command is the one asked about; earlier ones are not run.
    m_question.set(std::move(request));
  } else if (*answer) {
    run_or_wait(std::move(request));
  } else if (refused) {
    *refused = review_action(std::move(request));
  } else {
    tell_not_trusted(std::move(request));
  }
}

void SiteDataQueue::answer(bool run) {
  std::optional<SiteRequest> asked = m_question.peek();
  if (!asked) return;
  m_question.set(std::nullopt);
  // A failure to keep the answer is logged; it still holds for this publish.
  (void)m_state.services->trust.remember(asked->project_folder, asked->command, run);
  if (!asked->run_now) return;
  if (run)
    run_or_wait(std::move(*asked));
  else
    tell_not_trusted(std::move(*asked));
}

void SiteDataQueue::review(SiteRequest request) {
  m_question.set(std::move(request));
}

NoticeAction SiteDataQueue::review_action(SiteRequest request) {
  return {"Review", [weak = weak_from_this(), request = std::move(request)] {
            if (auto queue = weak.lock()) queue->review(request);
          }};
}

void SiteDataQueue::tell_not_trusted(SiteRequest request) {
  show_notice(m_state,
              Notice{.text = kNotTrustedNotice, .actions = {review_action(std::move(request))}});
}

void SiteDataQueue::run_or_wait(SiteRequest request) {
  if (m_cancel_run)
    m_waiting = std::move(request);
  else
    start(std::move(request));
}

void SiteDataQueue::start(SiteRequest request) {
  // Stays until the outcome replaces it: the run has no time of its own to show.
  show_notice(m_state, Notice{.text = "Updating site data…", .actions = {}, .sticky = true});
  m_cancel_run = m_state.services->site_script.start(
      request.project_folder, std::move(request.command), [this](SiteScriptOutcome outcome) {
        m_cancel_run = {};
        show_notice(m_state, Notice{.text = describe_outcome(outcome), .actions = {}});
        // The answer is asked for again: the user may have forgotten it meanwhile.
        if (m_waiting) {
          SiteRequest next = *std::exchange(m_waiting, std::nullopt);
          this->request(std::move(next.project_folder), std::move(next.command));
        }
      });
}

}  // namespace quillmoor
