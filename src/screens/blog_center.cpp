#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "screens/blog_generation.h"
#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/panel_parts.h"
#include "state/files.h"

namespace quillmoor {

// Writes the edited text over the file the post was read from, never to a path built from
// the post's own `lang` field. Folders are not created, and a file that has gone since the
// post was selected (published or deleted) is not brought back as a second copy.
Done write_back(const Post& post, std::string_view text) {
  if (post.folder.empty()) return fail("the post's file is not known");
  const std::string path = join_path(post.folder, post.file_name);
  if (!path_exists(path)) return std::unexpected(os_error(ENOENT));
  return write_file_atomic(path, text);
}

namespace {

// "Save changes": on success the lists are reloaded; on failure the draft stays, so nothing
// typed is lost.
void save_edited_post(const AppState& state, const Cell<std::string>& status_msg) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  std::string text = editor_text(state, *post);
  if (const Done saved = write_back(*post, text); !saved) {
    status_msg.set("Save error: " + saved.error().text);
    return;
  }
  status_msg.set("Saved.");
  draft_saved(state, std::move(text));
  reload_posts(state.posts, project_folder(state));
}

}  // namespace

Element CenterPanel(Scope& cx, AppState state) {
  const BlogForm form{
      .title = cx.cell(""),
      .summary = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
  };
  const Cell<std::optional<Post>>& selected_post = state.selected_post;
  const Cell<bool>& editing = state.editing;

  // load_selection: a newly selected post fills the form and turns the panel to the
  // editor. The editor shows the post's draft, or its file's text while it has none.
  cx.effect([form, selected_post, editing] {
    const std::optional<Post>& post = selected_post.get();
    if (!post) return;
    form.title.set(post->title);
    form.summary.set(post->description);
    form.lang.set(post->lang);
    editing.set(true);
  });

  const bool is_editing = editing.get();
  const bool has_selection = selected_post.get().has_value();
  const std::string& status = form.status_msg.get();

  Element body;
  if (!is_editing) {
    const bool busy = form.generating.get();
    const std::string& typed_title = form.title.get();
    const std::string& typed_summary = form.summary.get();
    body =
        div(".form",
            {
                div(".field",
                    {
                        el("label", "Title"),
                        el("input")
                            .attr("placeholder", "Votre carrière est-elle un carré dans un rond ?")
                            .value(typed_title)
                            .on_input(
                                [cell = form.title](const std::string& typed) { cell.set(typed); }),
                    }),
                div(".field",
                    {
                        el("label", "Summary / angle"),
                        el("textarea")
                            .attr("placeholder", "Explorer le concept du P-E Fit...")
                            .attr("rows", "4")
                            .value(typed_summary)
                            .on_input([cell = form.summary](const std::string& typed) {
                              cell.set(typed);
                            }),
                    }),
                div(".field.field-row", {el("label", "Language"), lang_tabs(form.lang)}),
                status_line(status),
                button(".btn-primary.btn-generate", busy ? "Generating…" : "Generate & queue")
                    .disabled(busy || typed_title.empty() || typed_summary.empty())
                    .on_click([&cx, state, form] { start_blog_generation(cx, state, form); }),
            });
  } else {
    const std::optional<Post>& post = selected_post.get();
    const Draft* draft = post ? find_draft(state, *post) : nullptr;
    auto save = [state, status_msg = form.status_msg] { save_edited_post(state, status_msg); };
    cx.on_key("Ctrl+S", save);
    body = div(".editor-wrap",
               {
                   el("textarea.md-editor")
                       .attr("spellcheck", "false")
                       .value(draft  ? draft->text
                              : post ? post->raw
                                     : std::string())
                       // The preview follows the draft; the file is written only on a save.
                       .on_input([state, post](const std::string& typed) {
                         if (post) edit_draft(state, *post, typed);
                       }),
                   status_line(status),
                   button(".btn-primary", draft ? "Save changes ●" : "Save changes").on_click(save),
               });
  }

  return div(".panel.panel-center",
             {
                 div(".mode-tabs",
                     {
                         button(is_editing ? ".tab" : ".tab.active", "+ New post")
                             .on_click([editing, selected_post] {
                               editing.set(false);
                               selected_post.set(std::nullopt);
                             }),
                         button(is_editing ? ".tab.active" : ".tab", "Edit selected")
                             .disabled(!has_selection)
                             .on_click([editing] { editing.set(true); }),
                     }),
                 std::move(body),
             });
}

}  // namespace quillmoor
