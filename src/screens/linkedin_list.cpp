#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/linkedin_panels.h"
#include "screens/panel_parts.h"
#include "screens/post_actions.h"
#include "state/linkedin_files.h"
#include "state/project_config.h"

namespace quillmoor {

Element LinkedInItem(Scope&, LinkedInPost post, AppState state, Cell<std::string> list_lang,
                     bool is_selected, bool show_actions) {
  // The open post is marked posted only while its file is still what was opened.
  auto mark_posted = [state](const std::string& folder, std::string_view lang,
                             std::string_view file_name) {
    const std::string source = join_path(linkedin_dirs(folder, lang).queue, file_name);
    return mark_linkedin_posted(folder, lang, file_name, state.services->clock.today(),
                                opened_stamp(state.opened_linkedin.peek(), source));
  };
  auto remove = [state, lang = list_lang.get(), file_name = post.name_on_disk(),
                 topic = post.topic] {
    show_deleted(
        state, topic,
        delete_linkedin_post(project_folder(state), lang, file_name, state.services->environment));
  };

  Element actions =
      show_actions
          ? div(".post-item-actions",
                {
                    button(".btn-micro.btn-publish", "Mark posted")
                        .attr("title", "Mark as posted (after you've published it on LinkedIn)")
                        .on_click_stop(change_queued_post(state, list_lang.get(),
                                                          post.name_on_disk(), mark_posted)),
                    button(".btn-micro.btn-delete", "✕").on_click_stop(remove),
                })
          : nothing();

  return div(is_selected ? ".post-item.selected" : ".post-item",
             {
                 div(".post-item-title", post.topic),
                 div(".post-item-date", post.too_large ? kTooLargeNote : post.date),
                 std::move(actions),
             })
      .on_click([state, post, lang = list_lang.get(), show_actions] {
        // A file too large to open has no text to show.
        if (post.too_large) return;
        state.selected_linkedin.set(post);
        const PostFolders folders = linkedin_dirs(project_folder(state), lang);
        remember_opened(
            state.opened_linkedin,
            join_path(show_actions ? folders.queue : folders.published, post.name_on_disk()));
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

  return list_panel(lang, state.ui, AppMode::LinkedIn, queue, posted, "Posted", "posted",
                    [&](const LinkedInPost& post, bool queued) {
                      const bool is_selected = selected && selected->file_name == post.file_name;
                      return view(LinkedInItem, post, state, lang, is_selected, queued);
                    });
}

Element LinkedInWorkspace(Scope&, AppState state) {
  return workspace_panels(state, view(LinkedInList, state), view(LinkedInCenterPanel, state),
                          view(LinkedInPreviewPanel, state));
}

}  // namespace quillmoor
