/*
 * Draws the centre panel of the LinkedIn workspace, which shows either the form that generates a
 * new post or the editor of the selected one. The panel owns the cells of both sides, so switching
 * tabs loses neither the typed form nor the editor's messages. An effect follows the opened file:
 * it loads the text into `raw`, and a change of file also resets the messages and picks the tab.
 * The editor prefers the post's draft and falls back on `raw`; its saves and reloads report
 * through the same `status` and `conflict` cells.
 */
#include <optional>
#include <string>

#include "screens/drafts.h"
#include "screens/generation_run.h"
#include "screens/linkedin_generation.h"
#include "screens/linkedin_panels.h"
#include "screens/project_actions.h"
#include "screens/widgets.h"
#include "state/disk/files.h"

namespace quillmoor {
namespace {

// The editor of the selected LinkedIn post, as the blog's: its draft, or its file's text
// (`raw`, read when it was opened) while it has none; Ctrl+S saves, and a file changed since
// the draft began offers to reload it or to overwrite it.
Element LinkedInEditor(Scope& cx, AppState state, Cell<std::string> raw,
                       Cell<std::string> status_msg, Cell<bool> conflict) {
  // The value is dropped on purpose: `get` subscribes the editor to the selection, so that
  // choosing another post draws it again.
  state.selected_linkedin.get();
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  const Drafts& drafts = state.drafts.get();
  // Without a key the search counts as "not found", so `draft` is null. The pointer reaches into
  // the map in `state.drafts` and serves this drawing only; the handlers below capture cells and
  // state instead of it.
  const auto found = key ? drafts.find(*key) : drafts.end();
  const Draft* draft = found != drafts.end() ? &found->second : nullptr;
  // Shared by Ctrl+S and the editor's save action. It asks for an unchanged file, whereas
  // `.overwrite` passes `SaveCheck::None` to the same function to write regardless.
  auto save = [state, status_msg, conflict] {
    save_open_linkedin(state, status_msg, conflict, SaveCheck::FileUnchanged);
  };
  cx.on_key("Ctrl+S", save);
  // A draft wins even when its text is empty, because the choice goes by the draft's existence and
  // not by its length.
  return post_editor({
      .text = as_typed(draft ? draft->text : raw.get()),
      .on_input =
          [state, raw](const std::string& typed) { edit_linkedin_draft(state, raw.peek(), typed); },
      .status = status_msg.get(),
      .conflict = conflict.get(),
      .reload = [state, status_msg,
                 conflict] { reload_open_linkedin(state, status_msg, conflict); },
      .overwrite = [state, status_msg,
                    conflict] { save_open_linkedin(state, status_msg, conflict, SaveCheck::None); },
      .save = save,
      .edited = draft != nullptr,
  });
}

}  // namespace

Element LinkedInCenterPanel(Scope& cx, AppState state) {
  // A newly opened post turns the panel to its editor; its file's text is read once then.
  auto editing = cx.cell(false);
  // Filled by the effect below and handed to the editor, which also passes it to
  // `edit_linkedin_draft` as the text that the typing started from.
  auto raw = cx.cell(std::string{});
  auto status = cx.cell(std::string{});
  auto conflict = cx.cell(false);
  auto shown_file = cx.cell(std::string{});
  cx.effect([state, editing, raw, status, conflict, shown_file] {
    state.selected_linkedin.get();
    const std::optional<OpenedFile>& opened = state.opened_linkedin.get();
    const std::string file = opened ? opened->path : std::string();
    // Set before the comparison of paths, so a later run for the same file still refreshes the
    // text while the tab, status and conflict stay as they are.
    raw.set(opened ? read_file(opened->path).value_or("") : std::string());
    // `peek` keeps the effect from depending on a cell it writes itself. Opening "a.md" after
    // nothing differs from "" and goes on; a second run for "a.md" stops here.
    if (file == shown_file.peek()) return;
    shown_file.set(file);
    status.set("");
    conflict.set(false);
    // Closing the file gives an empty path, which turns the panel back to the form.
    editing.set(!file.empty());
  });
  // `editing` can still be true when the selection has been cleared; the second condition then
  // shows the form instead of an editor without a post.
  const bool is_editing = editing.get() && state.selected_linkedin.get().has_value();

  // This language is the form's own choice, separate from the language shown in the list.
  const LinkedInForm form{
      .topic = cx.cell(""),
      .angle = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };

  // Reading with `get` draws the panel again on each change, which is how the generate button
  // follows the typing: topic "Tea" with an empty angle leaves it disabled, and the first
  // character of the angle enables it.
  const std::string& topic = form.topic.get();
  const std::string& angle = form.angle.get();
  const bool busy = form.generating.get();

  // The tabs change `editing` alone. "+ New LinkedIn post" keeps the selection, so "Edit selected"
  // returns to the same post.
  return div(
      ".panel.panel-center",
      {
          div(".mode-tabs",
              {
                  button(is_editing ? ".tab" : ".tab.active", "+ New LinkedIn post")
                      .on_click([editing] { editing.set(false); }),
                  button(is_editing ? ".tab.active" : ".tab", "Edit selected")
                      .disabled(!state.selected_linkedin.get().has_value())
                      .on_click([editing] { editing.set(true); }),
              }),
          is_editing
              ? view(LinkedInEditor, state, raw, status, conflict)
              : div(".form",
                    {
                        div(".field",
                            {
                                el("label", "Product / topic"),
                                el("input")
                                    .attr("placeholder", "e.g. Mergelo — automated PR review")
                                    .value(topic)
                                    .on_input([cell = form.topic](const std::string& typed) {
                                      cell.set(typed);
                                    }),
                            }),
                        div(".field",
                            {
                                el("label", "Angle / key points"),
                                el("textarea")
                                    .attr("rows", "4")
                                    .attr(
                                        "placeholder",
                                        "What problem it solves, standout feature, who it's for...")
                                    .value(angle)
                                    .on_input([cell = form.angle](const std::string& typed) {
                                      cell.set(typed);
                                    }),
                            }),
                        div(".field.field-row", {el("label", "Language"), lang_tabs(form.lang)}),
                        status_line(form.status_msg.get()),
                        // Spaces count as text here: only an empty field keeps the button disabled.
                        button(".btn-primary.btn-generate",
                               busy ? "Generating…" : "Generate & queue")
                            .disabled(busy || topic.empty() || angle.empty())
                            .on_click([state, form] { start_linkedin_generation(state, form); }),
                    }),
          // Beside the body, not in it: a generation goes on while a post is edited.
          generation_progress(state, form.generation()),
      });
}

}  // namespace quillmoor
