/*
 * Lists the LinkedIn posts of one language, queued and posted, and puts the list beside the centre
 * and preview panels. The list gathers the state of each row (selection, cursor, draft, git
 * change) and hands it to the row's view, which only draws it and offers the actions. A click on a
 * row and the list's own open handler both end in `open_row`, which writes the selection and the
 * opened file into the shared state, from where the centre panel picks them up.
 */
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/git_sync.h"
#include "screens/linkedin_panels.h"
#include "screens/post_list.h"
#include "screens/project_actions.h"
#include "screens/project_notes.h"
#include "screens/widgets.h"
#include "state/project/content_folders.h"
#include "state/project/project_config.h"

namespace quillmoor {
namespace {

// Shows a row's post in the preview and remembers what its file held.
void open_row(const AppState& state, const LinkedInPost& post, std::string_view lang, bool queued) {
  // A file too large to open has no text to show.
  if (post.too_large) return;
  // Reached only for a post that can be shown; a click on a too large one leaves the earlier
  // selection in place.
  state.selected_linkedin.set(post);
  // `queued` and the language together pick the folder, so a file name that occurs in both
  // sections still leads to the row that was chosen.
  const PostFolders folders = linkedin_dirs(project_folder(state), lang);
  remember_opened(state.opened_linkedin,
                  join_path(queued ? folders.queue : folders.published, post.name_on_disk()));
}

// What the list's filter looks in: the topic, the start of the text and the file name.
std::array<std::string_view, 3> searchable(const LinkedInPosts::Row& post) {
  // Bounds the search in long posts: a word that first occurs after this many bytes of the body is
  // not found by the filter.
  constexpr std::size_t kBodyStart = 200;
  // `substr` stops at the end of a shorter body, so 50 bytes give 50. The returned views own no
  // text and must not outlive the row's data.
  return {post.topic(), post.body().substr(0, kBodyStart), post.file_name()};
}

}  // namespace

Element LinkedInItem(Scope&, LinkedInPost post, AppState state, Cell<std::string> list_lang,
                     RowState row) {
  // Language, file name and topic are copied when the row is drawn, so the action concerns the
  // post the user saw even if the list's language changes afterwards.
  auto mark_row = [state, lang = list_lang.get(), file_name = post.name_on_disk(),
                   topic = post.topic] { mark_posted(state, lang, file_name, topic); };
  auto remove = [state, lang = list_lang.get(), file_name = post.name_on_disk(),
                 topic = post.topic] {
    delete_post(state, AppMode::LinkedIn, lang, file_name, topic);
  };

  // Only queued rows get buttons. Their clicks stop at the button; otherwise they would also reach
  // the row's own handler and open the post that is being marked or deleted.
  Element actions =
      row.queued
          ? div(".post-item-actions",
                {
                    button(".btn-micro.btn-publish", "Mark posted")
                        .attr("title", "Mark as posted (after you've published it on LinkedIn)")
                        .on_click_stop(mark_row),
                    button(".btn-micro.btn-delete", "✕").on_click_stop(remove),
                })
          : nothing();

  // A too large post keeps its row and, when queued, its actions; the note takes the place of its
  // date.
  return div(row_classes(row),
             {
                 row.has_draft ? span(".draft-dot", "●").attr("title", "Unsaved changes")
                               : nothing(),
                 div(".post-item-title", post.topic),
                 div(".post-item-date", post.too_large ? kTooLargeNote : post.date),
                 git_marker(row.git_change),
                 std::move(actions),
             })
      .attr("data-row", row_section(row))
      .reveal(row.at_cursor)
      .on_click([state, post, lang = list_lang.get(), queued = row.queued] {
        open_row(state, post, lang, queued);
      });
}

// Subscribes with `get` to what the drawing depends on, while the handlers and `rows_now` use
// `peek` to take the values current at the moment they run.
Element LinkedInList(Scope& cx, AppState state) {
  auto lang = cx.cell("fr");
  const ListFind find = use_list_find(cx, state);
  keep_cursor_on_open_row(cx, find, state.selected_linkedin);
  // `rows_now` below reads the lists without subscribing.
  const ProjectPosts& all = state.posts.get();
  // Looks at the unfiltered lists, so a filter without matches does not bring up the note about
  // other folders. One queued post and no posted one already makes this false.
  const bool nothing_listed = all.linkedin(lang.get(), Section::Queue).empty() &&
                              all.linkedin(lang.get(), Section::Published).empty();
  const std::string outside =
      nothing_listed
          ? outside_folders_note(all.config, project_folder(state), AppMode::LinkedIn, lang.get())
          : std::string();
  const std::optional<LinkedInPost>& selected = state.selected_linkedin.get();
  const std::optional<GitStatus>& git = state.git.get();
  const PostFolders folders = linkedin_dirs(project_folder(state), lang.get());
  const std::set<DraftKey>& drafted = state.draft_keys.get();
  const std::string project = project_folder(state);
  const std::optional<PanelReading> reading = panel_reading(
      state.progress.get(), AppMode::LinkedIn, lang.get(), state.ui.get().sort(AppMode::LinkedIn));

  // Works from the state at each call instead of capturing the lists of this drawing, so a later
  // call sees posts, sort and language as they are then.
  auto rows_now = [state, lang, find] {
    const ListSort sort = state.ui.peek().sort(AppMode::LinkedIn);
    const ProjectPosts& posts = state.posts.peek();
    return panel_rows(find, posts.linkedin(lang.peek(), Section::Queue),
                      posts.linkedin(lang.peek(), Section::Published), "posted", searchable, sort,
                      panel_reading(state.progress.peek(), AppMode::LinkedIn, lang.peek(), sort));
  };
  // The row builder captures this function's locals by reference and so must run before the
  // function returns. The open handler after it holds copies and may run later.
  return list_panel(
      lang, state.ui, AppMode::LinkedIn, find, "Posted", rows_now,
      opened_in(state.selected_linkedin),
      [&](const LinkedInPost& post, bool queued, bool at_cursor) {
        // Must be built from the same parts as the keys in `draft_keys`, or the unsaved dot is
        // missing. The section is one of them: "a.md" in the queue and "a.md" among the published
        // are two different keys.
        const DraftKey key{.project = project,
                           .workspace = AppMode::LinkedIn,
                           .lang = lang.peek(),
                           .section = queued ? "queue" : "published",
                           .file_name = post.name_on_disk()};
        // Without a git status each row gets `GitChange::None`; otherwise the change is looked up
        // by the file's path in the folder of its section.
        const RowState row{
            .selected = selected && selected->file_name == post.file_name,
            .at_cursor = at_cursor,
            .queued = queued,
            .has_draft = drafted.contains(key),
            .git_change = git ? git->change_of(join_path(queued ? folders.queue : folders.published,
                                                         post.name_on_disk()))
                              : GitChange::None};
        return view(LinkedInItem, post, state, lang, row);
      },
      [state, lang](const LinkedInPost& post, bool queued) {
        open_row(state, post, lang.peek(), queued);
      },
      outside.empty() ? nothing() : p(".empty-hint", outside), reading);
}

// The three panels are given nothing but `state`, so what one tells another, such as the selected
// post, has to pass through its cells.
Element LinkedInWorkspace(Scope&, AppState state) {
  return workspace_panels(state, view(LinkedInList, state), view(LinkedInCenterPanel, state),
                          view(LinkedInPreviewPanel, state));
}

}  // namespace quillmoor
