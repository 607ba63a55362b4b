/*
 * Carries one LinkedIn generation from the click to the saved file. The click copies its inputs
 * into a request and stores the task in the form's `running` cell; the progress view then runs it.
 * The task waits for the model, saves the text to the queue and updates the lists, writing its
 * progress to the form's cells along the way.
 */
#include "screens/linkedin_generation.h"

#include <utility>

#include "api/prompts.h"
#include "screens/generation_run.h"
#include "screens/project_actions.h"
#include "state/disk/files.h"
#include "state/project/linkedin_files.h"

namespace quillmoor {

void start_linkedin_generation(const AppState& state, const LinkedInForm& form) {
  LinkedInRequest request{
      .project_folder = project_folder(state),
      .llm = llm_connection(*state.services, state.config.peek()),
      .clock = &state.services->clock,
      .notifier = &state.services->notifier,
      .state = state,
      .topic = form.topic.peek(),
      .angle = form.angle.peek(),
      .lang = form.lang.peek(),
  };
  // Checked before anything is started, so a refused click leaves the fields and `generating` as
  // they were.
  if (!has_api_key(request.llm, form.status_msg)) return;
  start_generation(form.generation(), generate_linkedin(std::move(request), form));
}

// Both parameters are taken by value because the coroutine goes on after the click handler has
// returned; references to the handler's locals would dangle.
Task<void> generate_linkedin(LinkedInRequest request, LinkedInForm form) {
  form.generating.set(true);
  form.status_msg.set("Generating LinkedIn post…");

  // A cancelled task is destroyed at this wait and runs nothing below it, which is why the Cancel
  // button resets `generating` itself.
  const RequestResult<std::string> text =
      co_await generate_linkedin_post(request.llm, request.topic, request.angle, request.lang);
  if (!text) {
    report_failed_request(request.state, request.llm.provider, *request.notifier, form.status_msg,
                          text.error());
  } else if (const Result<std::string> path =
                 save_linkedin_post(request.project_folder, request.topic, request.lang, *text,
                                    request.clock->today());
             !path) {
    // The topic and angle are left in the form here, as after a failed request, so the user can
    // try again without retyping.
    form.status_msg.set("Save error: " + path.error().text);
    request.notifier->notify_unfocused(kGenerationFailed);
  } else {
    form.status_msg.set("Saved: " + std::string(path_file_name(*path)));
    follow_files(request.state, request.project_folder, {*path});
    form.topic.set("");
    form.angle.set("");
    // Takes the title from the request, since the form's topic has just been emptied.
    request.notifier->notify_unfocused(post_ready(request.topic));
  }

  form.generating.set(false);
}

}  // namespace quillmoor
