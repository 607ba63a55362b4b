#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/blog_panels.h"
#include "screens/panel_parts.h"
#include "screens/post_actions.h"
#include "state/blog_files.h"
#include "state/project_config.h"

namespace quillmoor {

Element PostItem(Scope&, Post post, AppState state, Cell<std::string> list_lang, bool is_selected,
                 bool show_actions) {
  // Both use the project file as it was read with the lists. The open post is published
  // only while its file is still what the editor started from.
  auto publish = [state](const std::string& folder, std::string_view lang,
                         std::string_view file_name) {
    const ProjectConfig& config = state.posts.peek().config;
    const std::string source = join_path(lang_paths(config, folder, lang).queue, file_name);
    return publish_post(folder, lang, file_name, config, state.services->clock.today(),
                        state.services->site_script,
                        opened_stamp(state.opened_post.peek(), source));
  };
  auto remove = [state, lang = list_lang.get(), file_name = post.file_name, title = post.title] {
    const std::string folder = project_folder(state);
    show_deleted(state, title,
                 delete_post(folder, lang, file_name, state.posts.peek().config,
                             state.services->environment));
  };

  Element actions = show_actions
                        ? div(".post-item-actions",
                              {
                                  button(".btn-micro.btn-publish", "Publish")
                                      .on_click_stop(change_queued_post(state, list_lang.get(),
                                                                        post.file_name, publish)),
                                  button(".btn-micro.btn-delete", "✕").on_click_stop(remove),
                              })
                        : nothing();

  return div(is_selected ? ".post-item.selected" : ".post-item",
             {
                 div(".post-item-title", post.title),
                 div(".post-item-date", post.date),
                 std::move(actions),
             })
      .on_click([state, post] {
        // The editor starts again from the file's text, even for the post already open.
        state.selected_post.set(post);
        state.draft.set(post.raw);
        remember_opened(state.opened_post, join_path(post.folder, post.file_name), post.raw);
      });
}

Element PostList(Scope& cx, AppState state) {
  auto lang = cx.cell("fr");

  const ProjectPosts& all = state.posts.get();
  const bool french = lang.get() == "fr";
  const std::vector<Post>& queue = french ? all.fr_queue : all.en_queue;
  const std::vector<Post>& published = french ? all.fr_blog : all.en_blog;
  const std::optional<Post>& selected = state.selected_post.get();

  return list_panel(lang, queue, published, "Published", "published",
                    [&](const Post& post, bool queued) {
                      const bool is_selected = selected && selected->file_name == post.file_name;
                      return view(PostItem, post, state, lang, is_selected, queued);
                    });
}

}  // namespace quillmoor
