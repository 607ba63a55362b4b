/*
 * Builds the list column of Blog mode and joins it to the other two panels through one shared
 * language cell. PostList reads the shared cells while it renders, which subscribes it to them,
 * and works out for each row its selection, draft, git and translation state; PostItem turns that
 * into the row and its buttons. Code that runs later, in handlers, peeks at the cells instead. A
 * click on a row and the list's own open action both end in open_row.
 */
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/blog_panels.h"
#include "screens/drafts.h"
#include "screens/git_sync.h"
#include "screens/post_list.h"
#include "screens/project_actions.h"
#include "screens/project_notes.h"
#include "screens/widgets.h"
#include "state/project/pairs.h"
#include "state/project/project_config.h"
#include "state/text/text.h"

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
  // Clicking the post that is already open discards its unsaved text. The draft has to go before
  // the post is opened, or the editor would show the draft again instead of the file.
  if (open && draft_key(state, *open) == key) drop_draft(state, key);
  open_post(state, post);
}

// What the list's filter looks in.
std::array<std::string_view, 4> searchable(const BlogPosts::Row& post) {
  // These are views, not copies: use them only while the posts behind the row are alive.
  return {post.title(), post.description(), post.tags(), post.file_name()};
}

}  // namespace

Element BlogWorkspace(Scope& cx, AppState state, std::shared_ptr<SiteDataQueue> site_data) {
  auto list_lang = cx.cell("fr");
  return workspace_panels(state, view(PostList, state, list_lang, site_data),
                          view(CenterPanel, state, list_lang),
                          view(PreviewPanel, state, list_lang));
}

Element PostItem(Scope&, Post post, AppState state, std::shared_ptr<SiteDataQueue> site_data,
                 Cell<std::string> list_lang, RowState row, std::optional<Counterpart> pair) {
  // The language, file and title are copied when the row renders, so a click acts on the post the
  // row showed even if the list's language has changed since.
  auto publish_row = [state, site_data, lang = list_lang.get(), file_name = post.name_on_disk(),
                      title = post.title] { publish(state, site_data, lang, file_name, title); };
  auto remove = [state, lang = list_lang.get(), file_name = post.name_on_disk(),
                 title = post.title] { delete_post(state, AppMode::Blog, lang, file_name, title); };

  // Only queued rows get buttons. They sit inside the row, whose own click opens the post, hence
  // on_click_stop here and plain on_click on the row.
  Element actions =
      row.queued ? div(".post-item-actions",
                       {
                           button(".btn-micro.btn-publish", "Publish").on_click_stop(publish_row),
                           button(".btn-micro.btn-delete", "✕").on_click_stop(remove),
                       })
                 : nothing();

  return div(row_classes(row),
             {
                 row.has_draft ? span(".draft-dot", "●").attr("title", "Unsaved changes")
                               : nothing(),
                 div(".post-item-title", post.title),
                 div(".post-item-date", post.too_large ? kTooLargeNote : post.date),
                 git_marker(row.git_change),
                 pair_marker(list_lang.get(), pair),
                 std::move(actions),
             })
      .attr("data-row", row_section(row))
      .reveal(row.at_cursor)
      .on_click([state, post] { open_row(state, post); });
}

Element PostList(Scope& cx, AppState state, Cell<std::string> lang,
                 std::shared_ptr<SiteDataQueue> site_data) {
  const ListFind find = use_list_find(cx, state);
  keep_cursor_on_open_row(cx, find, state.selected_post);
  const ProjectPosts& all = state.posts.get();
  const std::optional<Post>& selected = state.selected_post.get();
  const std::set<DraftKey>& drafts = state.draft_keys.get();
  const std::optional<GitStatus>& git = state.git.get();
  const std::string project = project_folder(state);
  const PairIndex& pairs = pairs_of(all);
  // Depends on the posts of the language alone, not on the filter, so a filter that matches
  // nothing does not bring up the empty-list hint.
  const bool nothing_listed = all.no_blog_posts(lang.get());
  const std::optional<PanelReading> reading = panel_reading(
      state.progress.get(), AppMode::Blog, lang.get(), state.ui.get().sort(AppMode::Blog));

  // Captures cells rather than the references read above, so a later call sees the lists, language
  // and order of that moment. The order is read once and given to both the rows and the reading
  // state, which keeps the two in agreement.
  auto rows_now = [state, lang, find] {
    const ListSort sort = state.ui.peek().sort(AppMode::Blog);
    const ProjectPosts& posts = state.posts.peek();
    return panel_rows(find, posts.blog(lang.peek(), Section::Queue),
                      posts.blog(lang.peek(), Section::Published), "published", searchable, sort,
                      panel_reading(state.progress.peek(), AppMode::Blog, lang.peek(), sort));
  };
  // The row builder below borrows this function's locals, so it may run only during this call;
  // `rows_now` and the open action hold copies and can be kept.
  return list_panel(
      lang, state.ui, AppMode::Blog, find, "Published", rows_now, opened_in(state.selected_post),
      [&](const Post& post, bool queued, bool at_cursor) {
        // With no drafts at all, the first test spares building a key for every row.
        const bool has_draft =
            !drafts.empty() &&
            drafts.contains(blog_draft_key(project, lang.peek(), queued, post.file_name));
        // `git` is empty outside a work tree, and each row then gets GitChange::None.
        const RowState row{
            .selected = selected && selected->file_name == post.file_name,
            .at_cursor = at_cursor,
            .queued = queued,
            .has_draft = has_draft,
            .git_change = git ? git->change_of(join_path(post.folder, post.name_on_disk()))
                              : GitChange::None};
        return view(PostItem, post, state, site_data, lang, row,
                    pairs.counterpart(post, lang.peek()));
      },
      [state](const Post& post, bool) { open_row(state, post); },
      nothing_listed ? p(".empty-hint", empty_list_note(all.config, project, lang.peek()))
                     : nothing(),
      reading);
}

}  // namespace quillmoor
