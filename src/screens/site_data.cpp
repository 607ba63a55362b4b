/*
 * Runs site commands one after another: a request made during a run waits in a single slot, and
 * the callback that ends the run starts it.
 */
#include "screens/site_data.h"

#include <utility>

#include "screens/notice.h"
#include "state/project/site_script.h"

namespace quillmoor {

SiteDataQueue::~SiteDataQueue() {
  if (m_cancel_run) m_cancel_run();
}

void SiteDataQueue::request(std::string project_folder, SiteCommand command) {
  Request request{std::move(project_folder), std::move(command)};
  // While A runs, asking for B and then C leaves only C waiting.
  if (m_cancel_run)
    m_waiting = std::move(request);
  else
    start(std::move(request));
}

void SiteDataQueue::start(Request request) {
  // Stays until the outcome replaces it: the run has no time of its own to show.
  show_notice(m_state, Notice{.text = "Updating site data…", .actions = {}, .sticky = true});
  auto& [project_folder, command] = request;
  m_cancel_run = m_state.services->site_script.start(
      project_folder, std::move(command), [this](SiteScriptOutcome outcome) {
        m_cancel_run = {};
        show_notice(m_state, Notice{.text = describe_outcome(outcome), .actions = {}});
        // The slot is emptied before the start, so the same request is not run again afterwards.
        if (m_waiting) start(*std::exchange(m_waiting, std::nullopt));
      });
}

}  // namespace quillmoor
