/*
 * Puts a chosen post into the selection and keeps beside it a stamp of the file it came from. A
 * post that the lists hold without its text is read from disk first and then takes the same path.
 * After a delete, the lists are brought up to date and the trashed posts are gathered in
 * `state.deleted`, tied by serial to the notice whose Undo restores them.
 */
#include "screens/post_actions.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "screens/notice.h"
#include "screens/panel_parts.h"
#include "state/post_reader.h"

namespace quillmoor {

void open_post(const AppState& state, const Post& post) {
  if (post.listed_only) {
    // The lists hold no text: the post is read whole as it is opened.
    auto read = reread_post(state, post);
    if (!read) {
      Notice failed;
      failed.text = "Could not open the post: the file could not be read.";
      show_notice(state, std::move(failed));
      reload_posts(state.posts, project_folder(state));
      return;
    }
    return open_post(state, *read);
  }
  state.selected_post.set(post);
  // Passing `post.raw` makes the stamp describe the text on show, even if the file has changed
  // since that text was read.
  remember_opened(state.opened_post, join_path(post.folder, post.name_on_disk()), post.raw);
}

void reload_open_post(const AppState& state) {
  const auto& open = state.selected_post.peek();
  if (!open) return;
  auto post = reread_post(state, *open);
  if (!post) return;
  open_post(state, *post);
}

void remember_opened(const Cell<std::optional<OpenedFile>>& opened, std::string path,
                     std::optional<std::string_view> shown) {
  auto stamp = stamp_file(path);
  if (!stamp) {
    opened.set(std::nullopt);
    return;
  }
  if (shown) stamp->hash = content_hash(*shown);
  opened.set(OpenedFile{.path = std::move(path), .stamp = *stamp});
}

std::optional<FileStamp> opened_stamp(const std::optional<OpenedFile>& opened,
                                      const std::string& path) {
  if (!opened || opened->path != path) return std::nullopt;
  return opened->stamp;
}

void show_deleted(const AppState& state, std::string_view title, Result<TrashedPost> trashed) {
  if (!trashed) {
    Notice failed;
    failed.text = "Could not move to the trash: " + trashed.error().text;
    show_notice(state, std::move(failed));
    return;
  }
  reload_changed(state.posts, project_folder(state), {trashed->post.original_path});

  // Deletes made while the notice of earlier ones shows join them under one Undo.
  DeletedPosts deleted = state.deleted.peek();
  const std::optional<Notice>& shown = state.notice.peek();
  // With serial 5 recorded and notice 5 still up, a second delete keeps the first and the text
  // says “Deleted 2 posts.”; had notice 5 closed or been replaced, the list would start over.
  if (!shown || shown->serial != deleted.notice_serial) deleted.posts.clear();
  deleted.posts.push_back(std::move(*trashed));

  const std::string text = deleted.posts.size() == 1
                               ? fmt::format("Deleted “{}”.", title)
                               : fmt::format("Deleted {} posts.", deleted.posts.size());
  auto undo = [state] {
    std::optional<Error> failed;
    std::vector<std::string> restored_paths;
    // The posts are read at the click and not captured, so `state.deleted` may be emptied only
    // after this loop. One failure does not stop the rest, and the first error is the one told.
    for (const TrashedPost& post : state.deleted.peek().posts) {
      if (auto restored = restore_post(post)) restored_paths.push_back(std::move(*restored));
      else if (!failed) failed = restored.error();
    }
    state.deleted.set(DeletedPosts{});
    reload_changed(state.posts, project_folder(state), restored_paths);
    // What could not come back stays in the trash, where the file manager finds it.
    if (failed)
      show_notice(
          state, Notice{.text = fmt::format("Could not restore from the trash: {}", failed->text)});
  };
  Notice notice;
  notice.text = text;
  notice.actions.push_back(NoticeAction{.label = "Undo", .run = undo});
  show_notice(state, std::move(notice));
  // show_notice numbers its own copy of the notice, so the serial has to be read back from the
  // cell after the call.
  deleted.notice_serial = state.notice.peek()->serial;
  state.deleted.set(std::move(deleted));
}

}  // namespace quillmoor
