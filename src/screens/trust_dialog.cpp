#include "screens/trust_dialog.h"

#include <string>
#include <utility>

#include "state/project/site_script.h"

namespace quillmoor {

namespace {

constexpr const char* kTitle = "Run this project's command?";

const char* answer_text(std::optional<bool> answer) {
  if (!answer) return "Not asked yet";
  return *answer ? "Trusted" : "Not trusted";
}

}  // namespace

Element TrustDialog(Scope& cx, SiteRequest question, std::shared_ptr<SiteDataQueue> queue) {
  auto run = [queue] { queue->answer(true); };
  auto dont_run = [queue] { queue->answer(false); };
  cx.on_key("Escape", dont_run);
  auto body =
      div(".modal-body",
          {div(".settings-field",
               {el("label", "Project folder"), p(".trust-folder", question.project_folder)}),
           div(".settings-field",
               {el("label", "Command"), el("code.trust-command", command_line(question.command))}),
           p(".trust-explanation",
             "Quillmoor runs it in the project folder after each publish. Run it only if you trust "
             "this folder.")});
  auto buttons = div(".modal-footer.trust-buttons",
                     {button(".btn-small.trust-dont-run", "Don't run").on_click(dont_run).focus(1),
                      button(".btn-primary.trust-run", "Run").on_click(run)});
  // The backdrop only covers the window: leaving the question is "Don't run" or Escape.
  return fragment({div(".modal-backdrop.trust-backdrop"),
                   div(".modal.trust-dialog", {div(".modal-header", {el("h2", kTitle)}),
                                               std::move(body), std::move(buttons)})
                       .attr("role", "dialog")
                       .attr("aria-modal", "true")
                       .attr("aria-label", kTitle)});
}

Element CommandTrustField(Scope& cx, AppState state) {
  auto forgotten = cx.cell(0);
  auto error = cx.cell(std::string{});
  (void)forgotten.get();
  const std::string folder = project_folder(state);
  const CommandTrust trust = command_trust(state.services->trust, state.posts.get().config, folder);

  std::vector<Element> row;
  if (!trust.command) {
    row.push_back(span(".trust-none", "None"));
  } else {
    row.push_back(el("code.trust-command", command_line(*trust.command)));
    row.push_back(
        span(trust.trusted() ? ".trust-state.trusted" : ".trust-state", answer_text(trust.answer)));
    if (trust.answer) {
      auto forget = [state, folder, forgotten, error] {
        const Done done = state.services->trust.forget(folder);
        error.set(done ? "" : "Could not forget the answer: " + done.error().text);
        forgotten.set(forgotten.peek() + 1);
      };
      row.push_back(button(".btn-small.trust-forget", "Forget").on_click(forget));
    }
  }
  const std::string& failed = error.get();
  return div(".field.trust-field",
             {el("label", "Command after publishing"), div(".trust-row", std::move(row)),
              failed.empty() ? nothing() : p(".settings-error", failed)});
}

}  // namespace quillmoor
