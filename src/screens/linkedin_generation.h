#pragma once

// The LinkedIn generation flow: the "Generate & queue" click of the LinkedIn form and the
// task it starts. The task asks the model for a company-page post, stores it in the
// LinkedIn queue of the chosen language, reloads the lists and empties the form, and
// reports each step in the form's status line.

#include <memory>
#include <string>

#include "api/llm_client.h"
#include "core/task.h"
#include "screens/app_state.h"
#include "screens/generation_run.h"
#include "ui/view.h"

namespace quillmoor {

// The cells of the LinkedIn form that the flow reads and writes.
struct LinkedInForm {
  Cell<std::string> topic;
  Cell<std::string> angle;
  Cell<std::string> lang;
  Cell<std::string> status_msg;
  Cell<bool> generating;
  Cell<std::shared_ptr<Generation>> running;

  GenerationCells generation() const { return {status_msg, generating, running}; }
};

// What one generation works from, copied at the click: later edits of the form or of the
// settings do not reach a running generation.
struct LinkedInRequest {
  std::string project_folder;
  LlmConnection llm;
  // Dates the new post when it is written.
  const Clock* clock = nullptr;
  // Says "Post ready: …" or "Generation failed" when the user is in another window.
  Notifier* notifier = nullptr;
  // Where a failure's notice goes.
  AppState state;
  std::string topic;
  std::string angle;
  Lang lang;
};

// The click handler. Without an API key it only says so in the status line; otherwise it
// makes `generate_linkedin` the form's running generation (screens/generation_run.h),
// which ends at its current wait when cancelled or when the panel leaves the page.
void start_linkedin_generation(const AppState& state, const LinkedInForm& form);

// The generation task. `generating` is true from its first step to its last.
Task<void> generate_linkedin(LinkedInRequest request, LinkedInForm form);

}  // namespace quillmoor
