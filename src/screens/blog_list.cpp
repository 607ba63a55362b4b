#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/blog_panels.h"
#include "screens/panel_parts.h"
#include "state/blog_files.h"

namespace quillmoor {

Element PostItem(Scope&, Post post, AppState state, std::shared_ptr<SiteDataQueue> site_data,
                 Cell<std::string> list_lang, bool is_selected, bool show_actions) {
  // Both use the project file as it was read with the lists.
  auto publish = [state, site_data](const std::string& folder, std::string_view lang,
                                    std::string_view file_name) {
    auto published = publish_post(folder, lang, file_name, state.posts.peek().config,
                                  state.services->clock.today());
    if (published) site_data->request(folder);
    return published;
  };
  auto remove = [state](const std::string& folder, std::string_view lang,
                        std::string_view file_name) {
    return delete_post(folder, lang, file_name, state.posts.peek().config);
  };
  auto on_queued = [&](auto change) {
    return change_queued_post(state, list_lang.get(), post.file_name, change);
  };

  Element actions =
      show_actions
          ? div(".post-item-actions",
                {
                    button(".btn-micro.btn-publish", "Publish").on_click_stop(on_queued(publish)),
                    button(".btn-micro.btn-delete", "✕").on_click_stop(on_queued(remove)),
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
      });
}

Element PostList(Scope& cx, AppState state, std::shared_ptr<SiteDataQueue> site_data) {
  auto lang = cx.cell("fr");

  const ProjectPosts& all = state.posts.get();
  const bool french = lang.get() == "fr";
  const std::vector<Post>& queue = french ? all.fr_queue : all.en_queue;
  const std::vector<Post>& published = french ? all.fr_blog : all.en_blog;
  const std::optional<Post>& selected = state.selected_post.get();

  return list_panel(lang, queue, published, "Published", "published",
                    [&](const Post& post, bool queued) {
                      const bool is_selected = selected && selected->file_name == post.file_name;
                      return view(PostItem, post, state, site_data, lang, is_selected, queued);
                    });
}

}  // namespace quillmoor
