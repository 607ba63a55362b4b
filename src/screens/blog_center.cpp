#include <string>
#include <string_view>
#include <utility>

#include "screens/blog_generation.h"
#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/project_actions.h"
#include "screens/widgets.h"

namespace quillmoor {
namespace {

// The form that generates a new post into the queue of its language. Its cells belong to
// the center panel, so what was typed and a running generation outlive a turn to the editor.
Element GenerateForm(Scope&, AppState state, BlogForm form, Cell<std::string> list_lang) {
  const bool busy = form.generating.get();
  const std::string& typed_title = form.title.get();
  const std::string& typed_summary = form.summary.get();
  return div(
      ".form",
      {
          div(".field",
              {
                  el("label", "Title"),
                  el("input")
                      .attr("placeholder", "Votre carrière est-elle un carré dans un rond ?")
                      .value(typed_title)
                      .on_input([cell = form.title](const std::string& typed) { cell.set(typed); }),
              }),
          div(".field",
              {
                  el("label", "Summary / angle"),
                  el("textarea")
                      .attr("placeholder", "Explorer le concept du P-E Fit...")
                      .attr("rows", "4")
                      .value(typed_summary)
                      .on_input(
                          [cell = form.summary](const std::string& typed) { cell.set(typed); }),
              }),
          div(".field.field-row", {el("label", "Language"), lang_tabs(form.lang)}),
          status_line(form.status_msg.get()),
          button(".btn-primary.btn-generate", busy ? "Generating…" : "Generate & queue")
              // A translation started from the preview counts as a generation too.
              .disabled(busy || state.generating.get() || typed_title.empty() ||
                        typed_summary.empty())
              .on_click(
                  [state, form, list_lang] { start_blog_generation(state, form, list_lang); }),
      });
}

// The Markdown editor of the selected post: its draft, or its file's text while it has none.
// Ctrl+S saves while the editor shows. `conflict` holds whether the last save found the file
// changed on disk, which offers to reload it or to overwrite it.
Element PostEditor(Scope& cx, AppState state, Cell<std::string> status_msg, Cell<bool> conflict) {
  const std::optional<Post>& post = state.selected_post.get();
  const Draft* draft = post ? find_draft(state, *post) : nullptr;
  auto save = [state, status_msg, conflict] {
    save_open_post(state, status_msg, conflict, SaveCheck::FileUnchanged);
  };
  cx.on_key("Ctrl+S", save);
  return post_editor({
      // The page holds line ends as "\n"; a draft keeps the file's own.
      .text = as_typed(draft  ? draft->text
                       : post ? post->raw
                              : std::string()),
      // The preview follows the draft; the file is written only on a save.
      .on_input =
          [state, post](const std::string& typed) {
            if (post) edit_draft(state, *post, typed);
          },
      .status = status_msg.get(),
      .conflict = conflict.get(),
      .reload = [state, status_msg,
                 conflict] { reload_post_from_disk(state, status_msg, conflict); },
      .overwrite = [state, status_msg,
                    conflict] { save_open_post(state, status_msg, conflict, SaveCheck::None); },
      .save = save,
      .edited = draft != nullptr,
  });
}

}  // namespace

Element CenterPanel(Scope& cx, AppState state, Cell<std::string> list_lang) {
  const BlogForm form{
      .title = cx.cell(""),
      .summary = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };
  // The panel's, not the editor's: the editor stays while another post is selected, and the
  // selection's loader below is what clears the conflict of the post before.
  auto conflict = cx.cell(false);
  const Cell<std::optional<Post>>& selected_post = state.selected_post;
  const Cell<bool>& editing = state.editing;

  // load_selection: a newly selected post fills the form and turns the panel to the
  // editor. The editor shows the post's draft, or its file's text while it has none. The
  // same post read again (after a save, or a change on disk) is not a new selection.
  auto shown_file = cx.cell(std::string{});
  cx.effect([form, selected_post, editing, conflict, shown_file] {
    const std::optional<Post>& post = selected_post.get();
    const std::string file = post ? join_path(post->folder, post->name_on_disk()) : std::string();
    if (file == shown_file.peek()) return;
    shown_file.set(file);
    conflict.set(false);
    if (!post) return;
    form.title.set(post->title);
    form.summary.set(post->description);
    form.lang.set(post->lang);
    editing.set(true);
  });

  auto new_post = [editing, selected_post] {
    editing.set(false);
    selected_post.set(std::nullopt);
  };
  cx.on_key("Ctrl+N", [new_post, settings = state.show_settings] {
    if (!settings.peek()) new_post();
  });

  const bool is_editing = editing.get();
  const bool has_selection = selected_post.get().has_value();
  return div(
      ".panel.panel-center",
      {
          div(".mode-tabs",
              {
                  button(is_editing ? ".tab" : ".tab.active", "+ New post").on_click(new_post),
                  button(is_editing ? ".tab.active" : ".tab", "Edit selected")
                      .disabled(!has_selection)
                      .on_click([editing] { editing.set(true); }),
              }),
          is_editing ? view(PostEditor, state, form.status_msg, conflict)
                     : view(GenerateForm, state, form, list_lang),
          // Beside the body, not in it: a generation goes on while a post is edited.
          generation_progress(state, form.generation()),
      });
}

}  // namespace quillmoor
