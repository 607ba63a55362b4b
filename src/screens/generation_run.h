#pragma once

// What the blog and LinkedIn forms share about a running generation: the task that runs it
// is owned by a small progress view beside the form's status line, which shows the elapsed
// seconds and a Cancel button. Cancel removes that view, and with it the task, which
// aborts the request at its current wait; leaving the panel does the same and says so in
// the notice area.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

#include "api/http_transport.h"
#include "api/llm_client.h"
#include "core/task.h"
#include "screens/app_state.h"
#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// What the desktop notification says when a generation ends while the user is elsewhere.
inline constexpr const char* kGenerationFailed = "Generation failed";
inline std::string post_ready(std::string_view title) {
  return fmt::format("Post ready: {}", title);
}

// Whether a generation may start with `llm`. Without an API key it only says so in the
// form's status line.
inline bool has_api_key(const LlmConnection& llm, const Cell<std::string>& status_msg) {
  if (!llm.key.empty()) return true;
  status_msg.set("No API key configured — open ⚙ Settings.");
  return false;
}

// One generation, from its click to its end.
struct Generation {
  Task<void> flow;  // taken by the progress view when it starts
  bool ended = false;
  bool cancelled = false;
};

// The flow's frame holds the form's cells, among them the one that holds the generation.
template <>
inline constexpr bool detail::kReleasedWithItsView<std::shared_ptr<Generation>> = true;

// The cells of a form that a generation drives besides the form's own fields.
struct GenerationCells {
  Cell<std::string> status_msg;
  Cell<bool> generating;
  // The generation that runs, empty when none does.
  Cell<std::shared_ptr<Generation>> running;

  bool operator==(const GenerationCells&) const = default;
};

// Makes `flow` the form's running generation; it starts once the progress view is shown.
void start_generation(const GenerationCells& cells, Task<void> flow);

// The elapsed seconds ("12 s") and the Cancel button of the form's running generation,
// nothing while none runs. Reading `running` subscribes the calling view.
Element generation_progress(const AppState& state, const GenerationCells& cells);

// Puts the common, actionable causes of a failed request in the notice area: a rejected
// key (with a button that opens the settings dialog) and an unreachable provider. Other
// failures have only their status line.
void explain_failure(const AppState& state, Provider provider, const RequestError& error);

// Ends a generation whose request failed: "Error: {error}" in the status line, the notice
// of `explain_failure`, and a desktop notification when the user is in another window.
void report_failed_request(const AppState& state, Provider provider, Notifier& notifier,
                           const Cell<std::string>& status_msg, const RequestError& error);

}  // namespace quillmoor
