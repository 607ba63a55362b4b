#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "screens/blog_generation.h"
#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/panel_parts.h"
#include "screens/post_actions.h"
#include "state/files.h"
#include "state/post_reader.h"

namespace quillmoor {

namespace {

// Whether a save first checks that the file is still what the editor started from.
enum class SaveCheck { FileUnchanged, None };

constexpr const char* kSaveError = "Save error: ";

}  // namespace

// Writes the edited text over the file the post was read from, never to a path built from
// the post's own `lang` field. Folders are not created, and a file that has gone since the
// post was selected (published or deleted) is not brought back as a second copy.
Done write_back(const Post& post, std::string_view text) {
  if (post.folder.empty()) return fail("the post's file is not known");
  return overwrite_file(join_path(post.folder, post.name_on_disk()), text);
}

namespace {

// "Save changes": on success the lists are reloaded; on failure the draft stays, so nothing
// typed is lost. Another program's change since the post was opened is not overwritten
// unless asked: `conflict` offers to reload the file or to overwrite it.
void save_edited_post(const AppState& state, const Cell<std::string>& status_msg,
                      const Cell<bool>& conflict, SaveCheck check) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  if (post->folder.empty()) {
    status_msg.set(std::string(kSaveError) + "the post's file is not known");
    return;
  }
  const std::string path = join_path(post->folder, post->name_on_disk());
  const auto stamp = opened_stamp(state.opened_post.peek(), path);
  const bool changed = check == SaveCheck::FileUnchanged && stamp && changed_since(path, *stamp);
  conflict.set(changed);
  if (changed) {
    status_msg.set(kSaveError + file_changed_error().text);
    return;
  }
  std::string text = editor_text(state, *post);
  if (const Done saved = write_back(*post, text); !saved) {
    status_msg.set(kSaveError + saved.error().text);
    return;
  }
  // What the file holds now is the editor's own text.
  remember_opened(state.opened_post, path);
  status_msg.set("Saved.");
  draft_saved(state, std::move(text));
  reload_changed(state.posts, project_folder(state), {path});
}

// "Reload from disk": drops the draft and opens the file's current text.
void reload_edited_post(const AppState& state, const Cell<std::string>& status_msg,
                        const Cell<bool>& conflict) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  const std::string path = join_path(post->folder, post->name_on_disk());
  std::optional<Post> current = reread_post(state, *post);
  if (!current) {
    status_msg.set(std::string(kSaveError) + "the file could not be read");
    return;
  }
  conflict.set(false);
  status_msg.set("");
  drop_draft(state, draft_key(state, *post));
  remember_opened(state.opened_post, path, current->raw);
  state.selected_post.set(std::move(current));
  reload_changed(state.posts, project_folder(state), {path});
}

}  // namespace

Element CenterPanel(Scope& cx, AppState state) {
  const BlogForm form{
      .title = cx.cell(""),
      .summary = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };
  auto conflict = cx.cell(false);
  const Cell<std::optional<Post>>& selected_post = state.selected_post;
  const Cell<bool>& editing = state.editing;

  // load_selection: a newly selected post fills the form and turns the panel to the
  // editor. The editor shows the post's draft, or its file's text while it has none.
  cx.effect([form, selected_post, editing, conflict] {
    const std::optional<Post>& post = selected_post.get();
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
                    // A translation started from the preview counts as a generation too.
                    .disabled(busy || state.generating.get() || typed_title.empty() ||
                              typed_summary.empty())
                    .on_click([state, form] { start_blog_generation(state, form); }),
            });
  } else {
    const std::optional<Post>& post = selected_post.get();
    const Draft* draft = post ? find_draft(state, *post) : nullptr;
    auto save = [state, status_msg = form.status_msg, conflict] {
      save_edited_post(state, status_msg, conflict, SaveCheck::FileUnchanged);
    };
    cx.on_key("Ctrl+S", save);
    body =
        div(".editor-wrap",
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
                conflict.get()
                    ? div(".conflict-actions",
                          {
                              button(".btn-small", "Reload from disk")
                                  .on_click([state, status_msg = form.status_msg, conflict] {
                                    reload_edited_post(state, status_msg, conflict);
                                  }),
                              button(".btn-small.btn-danger", "Overwrite")
                                  .on_click([state, status_msg = form.status_msg, conflict] {
                                    save_edited_post(state, status_msg, conflict, SaveCheck::None);
                                  }),
                          })
                    : nothing(),
                button(".btn-primary", draft ? "Save changes ●" : "Save changes").on_click(save),
            });
  }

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
          std::move(body),
          // Beside the body, not in it: a generation goes on while a post is edited.
          generation_progress(state, form.generation()),
      });
}

}  // namespace quillmoor
