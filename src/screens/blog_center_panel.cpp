#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "screens/blog_generation.h"
#include "screens/panel_parts.h"
#include "screens/blog_panels.h"
#include "state/files.h"
#include "state/post_reader.h"

namespace quillmoor {

namespace {

// Writes the edited text over the file the post was read from, never to a path built from
// the post's own `lang` field. Folders are not created, and a file that has gone since the
// post was selected (published or deleted) is not brought back as a second copy.
Done write_back(const Post& post, std::string_view text) {
  if (post.folder.empty()) return fail("the post's file is not known");
  const std::string path = join_path(post.folder, post.file_name);
  if (!path_exists(path)) return std::unexpected(os_error(ENOENT));
  return write_file_atomic(path, text);
}

// "Save changes": on success the lists are reloaded; on failure the editor keeps its text,
// so nothing typed is lost.
void save_edited_post(const Cell<AppConfig>& config, const Cell<ProjectPosts>& posts,
                      const Cell<std::optional<Post>>& selected_post,
                      const Cell<std::string>& editor_text, const Cell<std::string>& status_msg) {
  const std::optional<Post>& post = selected_post.peek();
  if (!post) return;
  if (const Done saved = write_back(*post, editor_text.peek()); !saved) {
    status_msg.set("Save error: " + saved.error().text);
    return;
  }
  status_msg.set("Saved.");
  posts.set(load_project(config.peek().project_path.value_or("")));
}

Element status_line(const std::string& status) {
  return status.empty() ? nothing() : p(".status-msg", status);
}

}  // namespace

Element CenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                    Cell<std::optional<Post>> selected_post, Cell<bool> editing) {
  auto title = cx.cell("");
  auto summary = cx.cell("");
  auto lang = cx.cell("fr");
  auto generating = cx.cell(false);
  auto status_msg = cx.cell("");
  auto editor_text = cx.cell("");

  // load_selection: a newly selected post fills the form and the editor and turns the
  // panel to the editor. Editor input replaces the selection too; the values written back
  // then are the ones just typed.
  cx.effect([=] {
    const std::optional<Post>& post = selected_post.get();
    if (!post) return;
    title.set(post->title);
    summary.set(post->description);
    lang.set(post->lang);
    editor_text.set(post->raw);
    editing.set(true);
  });

  const bool is_editing = editing.get();
  const bool has_selection = selected_post.get().has_value();
  const std::string& status = status_msg.get();

  Element body;
  if (!is_editing) {
    const bool busy = generating.get();
    const std::string& typed_title = title.get();
    const std::string& typed_summary = summary.get();
    body = div(".form", {
        div(".field", {
            el("label", "Title"),
            el("input")
                .attr("placeholder", "Votre carrière est-elle un carré dans un rond ?")
                .value(typed_title)
                .on_input([title](const std::string& typed) { title.set(typed); }),
        }),
        div(".field", {
            el("label", "Summary / angle"),
            el("textarea")
                .attr("placeholder", "Explorer le concept du P-E Fit...")
                .attr("rows", "4")
                .value(typed_summary)
                .on_input([summary](const std::string& typed) { summary.set(typed); }),
        }),
        div(".field.field-row", {el("label", "Language"), lang_tabs(lang)}),
        status_line(status),
        button(".btn-primary.btn-generate", busy ? "Generating…" : "Generate & queue")
            .disabled(busy || typed_title.empty() || typed_summary.empty())
            .on_click([&cx, config, posts, title, summary, lang, status_msg, generating] {
              start_blog_generation(cx, config.peek(), title.peek(), summary.peek(), lang.peek(),
                                    {status_msg, generating, posts});
            }),
    });
  } else {
    body = div(".editor-wrap", {
        el("textarea.md-editor")
            .attr("spellcheck", "false")
            .value(editor_text.get())
            .on_input([editor_text, selected_post](const std::string& typed) {
              editor_text.set(typed);
              // The preview follows the editor; nothing is written until "Save changes".
              if (selected_post.peek())
                selected_post.update([&](std::optional<Post>& post) { post->raw = typed; });
            }),
        status_line(status),
        button(".btn-primary", "Save changes")
            .on_click([config, posts, selected_post, editor_text, status_msg] {
              save_edited_post(config, posts, selected_post, editor_text, status_msg);
            }),
    });
  }

  return div(".panel.panel-center", {
      div(".mode-tabs", {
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
