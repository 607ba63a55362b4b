#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/linkedin_panels.h"
#include "screens/panel_parts.h"
#include "state/linkedin_files.h"

namespace quillmoor {

Element LinkedInItem(Scope&, LinkedInPost post, AppState state, Cell<std::string> list_lang,
                     bool is_selected, bool show_actions) {
  auto mark_posted = [state](const std::string& folder, std::string_view lang,
                             std::string_view file_name) {
    return mark_linkedin_posted(folder, lang, file_name, state.services->clock.today());
  };
  auto on_queued = [&](auto change) {
    return change_queued_post(state, list_lang.get(), post.name_on_disk(), change);
  };

  Element actions =
      show_actions
          ? div(".post-item-actions",
                {
                    button(".btn-micro.btn-publish", "Mark posted")
                        .attr("title", "Mark as posted (after you've published it on LinkedIn)")
                        .on_click_stop(on_queued(mark_posted)),
                    button(".btn-micro.btn-delete", "✕")
                        .on_click_stop(on_queued(delete_linkedin_post)),
                })
          : nothing();

  return div(is_selected ? ".post-item.selected" : ".post-item",
             {
                 div(".post-item-title", post.topic),
                 div(".post-item-date", post.too_large ? kTooLargeNote : post.date),
                 std::move(actions),
             })
      .on_click([selected = state.selected_linkedin, post] {
        if (!post.too_large) selected.set(post);
      });
}

Element LinkedInList(Scope& cx, AppState state) {
  auto lang = cx.cell("fr");

  const ProjectPosts& all = state.posts.get();
  const bool french = lang.get() == "fr";
  const std::vector<LinkedInPost>& queue = french ? all.fr_linkedin_queue : all.en_linkedin_queue;
  const std::vector<LinkedInPost>& posted =
      french ? all.fr_linkedin_published : all.en_linkedin_published;
  const std::optional<LinkedInPost>& selected = state.selected_linkedin.get();

  return list_panel(lang, queue, posted, "Posted", "posted",
                    [&](const LinkedInPost& post, bool queued) {
                      const bool is_selected = selected && selected->file_name == post.file_name;
                      return view(LinkedInItem, post, state, lang, is_selected, queued);
                    });
}

}  // namespace quillmoor
