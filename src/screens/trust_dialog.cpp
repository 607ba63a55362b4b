/*
 * Builds the two views of the user's decision about a project's command: the dialog that asks, and
 * the settings row that shows the stored answer. The dialog keeps no answer itself; its buttons
 * and Escape pass a yes or no to the queue, which stores it and runs the command if due. The
 * settings row reads the answer from the trust service each time it is drawn, and its "Forget"
 * button removes it there, then triggers a redraw.
 */
#include "screens/trust_dialog.h"

#include <string>
#include <utility>

#include "state/project/site_script.h"

namespace quillmoor {

namespace {

constexpr const char* kTitle = "Run this project's command?";
constexpr const char* kCommandExplanation =
    "Quillmoor runs it in the project folder after each publish. Run it only if you trust this "
    "folder.";
// A project without a command of its own is asked about git, whose commit, push and pull run
// the repository's hooks.
constexpr const char* kGitExplanation =
    "Quillmoor runs git in the project folder to commit, push and pull, and git runs this "
    "repository's hooks. Run it only if you trust this folder.";

// An empty optional means no answer is stored, which is not the same as a refusal.
const char* answer_text(std::optional<bool> answer) {
  if (!answer) return "Not asked yet";
  return *answer ? "Trusted" : "Not trusted";
}

}  // namespace

// `question` is only displayed: the queue acts on the request it holds itself, and ignores an
// answer when it holds none. The handlers share ownership of the queue, so it lives as long as
// they do.
Element TrustDialog(Scope& cx, SiteRequest question, std::shared_ptr<SiteDataQueue> queue) {
  auto run = [queue] { queue->answer(true); };
  auto dont_run = [queue] { queue->answer(false); };
  // Escape is a real answer: the queue remembers it as a refusal, just like the "Don't run"
  // button.
  cx.on_key("Escape", dont_run);
  auto body =
      div(".modal-body",
          {div(".settings-field",
               {el("label", "Project folder"), p(".trust-folder", question.project_folder)}),
           div(".settings-field",
               {el("label", "Command"), el("code.trust-command", command_line(question.command))}),
           p(".trust-explanation",
             question.command == kGitCommand ? kGitExplanation : kCommandExplanation)});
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
  // The count's value is not used. Reading it with get() below ties this view to it, so raising it
  // draws the row again with the answer read afresh.
  auto forgotten = cx.cell(0);
  auto error = cx.cell(std::string{});
  (void)forgotten.get();
  const std::string folder = project_folder(state);
  const CommandTrust trust = command_trust(state.services->trust, state.posts.get().config, folder);

  // Holds its own copy of the folder, so it forgets the answer for the project the row was drawn
  // for.
  auto forget = [state, folder, forgotten, error] {
    const Done done = state.services->trust.forget(folder);
    // Success clears the message of an earlier failure.
    error.set(done ? "" : "Could not forget the answer: " + done.error().text);
    forgotten.set(forgotten.peek() + 1);
  };
  // The command, whether the user trusts it, and "Forget" once they answered.
  auto answered_row = [&](const SiteCommand& command, std::optional<bool> answer) {
    std::vector<Element> row;
    row.push_back(el("code.trust-command", command_line(command)));
    // An empty optional does not equal true, so "Not asked yet" and "Not trusted" share the plain
    // style.
    row.push_back(
        span(answer == true ? ".trust-state.trusted" : ".trust-state", answer_text(answer)));
    // Offered after a refusal as well as after consent, since both are stored answers.
    if (answer) row.push_back(button(".btn-small.trust-forget", "Forget").on_click(forget));
    return div(".trust-row", std::move(row));
  };
  std::vector<Element> rows;
  rows.push_back(el("label", "Command after publishing"));
  if (!trust.command) {
    rows.push_back(div(".trust-row", {span(".trust-none", "None")}));
    // Without a command of its own, the project's git runs go by an answer for git.
    const std::optional<bool> git = state.services->trust.answer(folder, kGitCommand);
    // The git row appears only once there is an answer, whereas a project's own command is listed
    // even before it was asked about.
    if (git) rows.push_back(answered_row(kGitCommand, git));
  } else {
    rows.push_back(answered_row(*trust.command, trust.answer));
  }
  const std::string& failed = error.get();
  if (!failed.empty()) rows.push_back(p(".settings-error", failed));
  return div(".field.trust-field", std::move(rows));
}

}  // namespace quillmoor
