#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/panel_parts.h"
#include "state/blog_files.h"

namespace quillmoor {

Element PostItem(Scope&, Post post, AppState state, Cell<std::string> list_lang, bool is_selected,
                 bool show_actions, bool has_draft) {
  // Both use the project file as it was read with the lists.
  auto publish = [state](const std::string& folder, std::string_view lang,
                         std::string_view file_name) {
    return publish_post(folder, lang, file_name, state.posts.peek().config,
                        state.services->clock.today(), state.services->site_script);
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
                 has_draft ? span(".draft-dot", "●").attr("title", "Unsaved changes") : nothing(),
                 div(".post-item-title", post.title),
                 div(".post-item-date", post.date),
                 std::move(actions),
             })
      .on_click([state, post] {
        // Another post opens with its draft; clicking the open post again reads it afresh
        // from its file.
        const std::optional<Post>& open = state.selected_post.peek();
        const DraftKey key = draft_key(state, post);
        if (open && draft_key(state, *open) == key) drop_draft(state, key);
        state.selected_post.set(post);
      });
}

Element PostList(Scope& cx, AppState state) {
  auto lang = cx.cell("fr");

  const ProjectPosts& all = state.posts.get();
  const bool french = lang.get() == "fr";
  const std::vector<Post>& queue = french ? all.fr_queue : all.en_queue;
  const std::vector<Post>& published = french ? all.fr_blog : all.en_blog;
  const std::optional<Post>& selected = state.selected_post.get();
  const std::set<DraftKey>& drafts = state.draft_keys.get();
  const std::string project = project_folder(state);

  return list_panel(
      lang, queue, published, "Published", "published", [&](const Post& post, bool queued) {
        const bool is_selected = selected && selected->file_name == post.file_name;
        const bool has_draft =
            !drafts.empty() &&
            drafts.contains(blog_draft_key(project, lang.peek(), queued, post.file_name));
        return view(PostItem, post, state, lang, is_selected, queued, has_draft);
      });
}

}  // namespace quillmoor
