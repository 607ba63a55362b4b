#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/panel_parts.h"
#include "screens/post_actions.h"
#include "state/blog_files.h"
#include "state/pairs.h"
#include "state/project_config.h"
#include "state/site_script.h"
#include "state/text.h"

namespace quillmoor {
namespace {

// "EN" / "FR" for a row whose translation exists, "EN –" / "FR –" for one without.
Element pair_marker(std::string_view list_lang, const std::optional<Counterpart>& pair) {
  const std::string other = to_upper(other_lang(list_lang));
  if (!pair) return span(".pair-marker.missing", other + " –");
  return span(pair->published ? ".pair-marker.published" : ".pair-marker", other)
      .attr("title", pair->title);
}

// Opens the post of a row: another post opens with its draft; the open post is read
// afresh from its file.
void open_row(const AppState& state, const Post& post) {
  // A file too large to open has no text to edit.
  if (post.too_large) return;
  const std::optional<Post>& open = state.selected_post.peek();
  const DraftKey key = draft_key(state, post);
  if (open && draft_key(state, *open) == key) drop_draft(state, key);
  open_post(state, post);
}

// What the list's filter looks in.
std::array<std::string_view, 4> searchable(const Post& post) {
  return {post.title, post.description, post.tags, post.file_name};
}

}  // namespace

Element BlogWorkspace(Scope& cx, AppState state, std::shared_ptr<SiteDataQueue> site_data) {
  auto list_lang = cx.cell("fr");
  return workspace_panels(state, view(PostList, state, list_lang, site_data),
                          view(CenterPanel, state), view(PreviewPanel, state, list_lang));
}

Element PostItem(Scope&, Post post, AppState state, std::shared_ptr<SiteDataQueue> site_data,
                 Cell<std::string> list_lang, bool is_selected, bool at_cursor, bool show_actions,
                 bool has_draft, std::optional<Counterpart> pair) {
  // Both use the project file as it was read with the lists. The open post is published
  // only while its file is still what the editor started from.
  auto publish = [state, site_data](const std::string& folder, std::string_view lang,
                                    std::string_view file_name) {
    const ProjectConfig& config = state.posts.peek().config;
    const std::string source = join_path(lang_paths(config, folder, lang).queue, file_name);
    const auto stamp = opened_stamp(state.opened_post.peek(), source);
    const LocalTime now = state.services->clock.now();
    using Changed = Result<std::vector<std::string>>;
    if (auto published = publish_post(folder, lang, file_name, config, now, stamp); !published)
      return Changed(std::unexpected(published.error()));
    // A post published where it is stays the open one, and the editor follows its file
    // unless it holds unsaved edits.
    const std::optional<Post>& open = state.selected_post.peek();
    if (stamp && path_exists(source) && open && !find_draft(state, *open)) reload_open_post(state);
    if (auto command = after_publish_command(config, folder))
      site_data->request(folder, std::move(*command));
    return Changed(std::vector{source, published_path(folder, lang, file_name, config, now.date)});
  };
  auto remove = [state, lang = list_lang.get(), file_name = post.name_on_disk(),
                 title = post.title] {
    const std::string folder = project_folder(state);
    show_deleted(state, title,
                 delete_post(folder, lang, file_name, state.posts.peek().config,
                             state.services->environment));
  };

  Element actions = show_actions
                        ? div(".post-item-actions",
                              {
                                  button(".btn-micro.btn-publish", "Publish")
                                      .on_click_stop(change_queued_post(
                                          state, list_lang.get(), post.name_on_disk(), publish)),
                                  button(".btn-micro.btn-delete", "✕").on_click_stop(remove),
                              })
                        : nothing();

  return div(row_classes(is_selected, at_cursor),
             {
                 has_draft ? span(".draft-dot", "●").attr("title", "Unsaved changes") : nothing(),
                 div(".post-item-title", post.title),
                 div(".post-item-date", post.too_large ? kTooLargeNote : post.date),
                 pair_marker(list_lang.get(), pair),
                 std::move(actions),
             })
      .attr("data-row", row_section(show_actions))
      .reveal(at_cursor)
      .on_click([state, post] { open_row(state, post); });
}

Element PostList(Scope& cx, AppState state, Cell<std::string> lang,
                 std::shared_ptr<SiteDataQueue> site_data) {
  const ListFind find = use_list_find(cx, state);
  const ProjectPosts& all = state.posts.get();
  const std::optional<Post>& selected = state.selected_post.get();
  const std::set<DraftKey>& drafts = state.draft_keys.get();
  const std::string project = project_folder(state);
  const PairIndex& pairs = pairs_of(all);
  const bool french = lang.get() == "fr";
  const bool nothing_listed = french ? all.fr_queue.empty() && all.fr_blog.empty()
                                     : all.en_queue.empty() && all.en_blog.empty();

  auto rows_now = [state, lang, find] {
    const ListSort sort = state.ui.peek().sort(AppMode::Blog);
    const ProjectPosts& posts = state.posts.peek();
    const bool french = lang.peek() == "fr";
    return shown_rows(find, french ? posts.fr_queue : posts.en_queue,
                      french ? posts.fr_blog : posts.en_blog, "published", searchable, sort);
  };
  return list_panel(
      lang, state.ui, AppMode::Blog, find, "Published", rows_now, opened_in(state.selected_post),
      [&](const Post& post, bool queued, bool at_cursor) {
        const bool is_selected = selected && selected->file_name == post.file_name;
        const bool has_draft =
            !drafts.empty() &&
            drafts.contains(blog_draft_key(project, lang.peek(), queued, post.file_name));
        return view(PostItem, post, state, site_data, lang, is_selected, at_cursor, queued,
                    has_draft, pairs.counterpart(post, lang.peek()));
      },
      [state](const Post& post, bool) { open_row(state, post); },
      nothing_listed ? p(".empty-hint", empty_list_note(all.config, project, lang.peek()))
                     : nothing());
}

}  // namespace quillmoor
