#include "screens/project_actions.h"

#include <fmt/format.h>

#include <utility>

#include "screens/drafts.h"
#include "screens/notice.h"
#include "screens/site_data.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"

namespace quillmoor {

namespace {

constexpr const char* kSaveError = "Save error: ";

ProjectStore& store(const AppState& state) {
  return state.services->projects;
}

// A failure told as a whole sentence: `what` ("Could not publish “x”") and its reason.
std::unexpected<Error> failed(std::string_view what, const Error& error) {
  return fail(fmt::format("{}: {}", what, error.text), error.cause);
}

}  // namespace

void report(const AppState& state, const Result<Outcome>& result,
            const Cell<std::string>* status_line) {
  const std::string& text = result ? result->text : result.error().text;
  if (status_line) {
    status_line->set(text);
    return;
  }
  if (text.empty()) return;
  Notice notice{.text = text};
  if (result) notice.actions = result->actions;
  show_notice(state, std::move(notice));
}

void reload_lists(const AppState& state) {
  // A read under way in the background would bring older lists than these.
  state.reading->under_way = false;
  state.posts.set(store(state).open(project_folder(state)));
}

namespace {

// The lists of the background read `serial` of `folder`, once it ended, unless a later read
// or a change of project made them stale.
void take_lists(const AppState& state, const std::string& folder, std::uint64_t serial,
                ProjectPosts posts) {
  ListsReading& reading = *state.reading;
  if (serial != reading.started || !reading.under_way) return;
  reading.under_way = false;
  const std::vector<std::string> followed = std::exchange(reading.followed, {});
  if (folder != project_folder(state)) return;
  if (!followed.empty() && !store(state).follow(posts, folder, followed))
    return reload_lists_in_background(state);
  // Rows are keyed by their posts, so only the rows that changed are drawn again. The lists
  // that go are freed away from the UI thread: at 100,000 posts that alone takes frames.
  auto spare = std::make_shared<ProjectPosts>(std::move(posts));
  if (!(*spare == state.posts.peek()))
    state.posts.update([&](ProjectPosts& shown) { std::swap(shown, *spare); });
  state.services->background.run(
      [spare = std::move(spare)](std::stop_token) mutable { spare.reset(); }, [] {});
}

}  // namespace

void reload_lists_in_background(const AppState& state) {
  const std::string folder = project_folder(state);
  ListsReading& reading = *state.reading;
  const std::uint64_t serial = ++reading.started;
  reading.under_way = true;
  reading.followed.clear();
  auto read = std::make_shared<ProjectPosts>();
  state.services->background.run(
      [&projects = store(state), folder, read](std::stop_token) {
        *read = projects.open(folder);
        // The language pairs too, which the lists would otherwise build as they swap in.
        (void)pairs_of(*read);
      },
      [state, folder, serial, read] { take_lists(state, folder, serial, std::move(*read)); });
}

void open_lists(const AppState& state) {
  const std::string folder = project_folder(state);
  ProjectStore::FirstLists first = store(state).open_first(folder);
  const ProjectConfig config = first.posts.config;
  state.reading->under_way = false;
  state.posts.set(std::move(first.posts));
  if (first.checked) return;
  // The lists shown were kept from the last run: the files are checked against the cache in
  // the background, and only the posts that changed are read again.
  ListsReading& reading = *state.reading;
  const std::uint64_t serial = ++reading.started;
  reading.under_way = true;
  reading.followed.clear();
  auto changed = std::make_shared<std::optional<std::vector<std::string>>>();
  state.services->background.run(
      [&projects = store(state), folder, config, changed](std::stop_token stop) {
        *changed = projects.changed_files(folder, config, stop);
      },
      [state, folder, serial, changed] {
        ListsReading& reading = *state.reading;
        if (serial != reading.started || !reading.under_way) return;
        reading.under_way = false;
        // What the lists followed meanwhile was read after the check began.
        reading.followed.clear();
        if (folder != project_folder(state)) return;
        if (!*changed) return reload_lists_in_background(state);
        if (!(*changed)->empty()) follow_or_reload(state, folder, **changed);
      });
}

void follow_or_reload(const AppState& state, const std::string& folder,
                      const std::vector<std::string>& paths) {
  if (paths.size() <= kFollowedAtMost && store(state).can_follow(state.posts.peek(), folder, paths))
    follow_files(state, folder, paths);
  else
    reload_lists_in_background(state);
}

void follow_files(const AppState& state, const std::string& folder,
                  const std::vector<std::string>& paths) {
  if (folder != project_folder(state)) return;
  if (state.reading->under_way)
    state.reading->followed.insert(state.reading->followed.end(), paths.begin(), paths.end());
  if (!store(state).can_follow(state.posts.peek(), folder, paths)) return reload_lists(state);
  state.posts.update([&](ProjectPosts& all) { (void)store(state).follow(all, folder, paths); });
}

std::optional<Post> reread_post(const AppState& state, const Post& open) {
  const ListDefaults list =
      blog_list_of(state.posts.peek().config, project_folder(state), open.folder);
  auto post = read_post(join_path(open.folder, open.name_on_disk()), list);
  if (post) post->folder = open.folder;
  return post;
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

void open_post(const AppState& state, const Post& post) {
  if (post.listed_only) {
    // The lists hold no text: the post is read whole as it is opened.
    auto read = reread_post(state, post);
    if (!read) {
      report(state, fail("Could not open the post: the file could not be read."));
      reload_lists(state);
      return;
    }
    return open_post(state, *read);
  }
  state.selected_post.set(post);
  remember_opened(state.opened_post, join_path(post.folder, post.name_on_disk()), post.raw);
}

void reload_open_post(const AppState& state) {
  const auto& open = state.selected_post.peek();
  if (!open) return;
  auto post = reread_post(state, *open);
  if (!post) return;
  open_post(state, *post);
}

void save_open_post(const AppState& state, const Cell<std::string>& status_line,
                    const Cell<bool>& conflict, SaveCheck check) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  const std::string path = join_path(post->folder, post->name_on_disk());
  const auto stamp = check == SaveCheck::FileUnchanged
                         ? opened_stamp(state.opened_post.peek(), path)
                         : std::nullopt;
  std::string text = editor_text(state, *post);
  const Result<std::string> saved = store(state).save_post(*post, text, stamp);
  conflict.set(!saved && saved.error() == file_changed_error());
  if (!saved) return report(state, fail(kSaveError + saved.error().text), &status_line);
  // What the file holds now is the editor's own text.
  remember_opened(state.opened_post, *saved);
  draft_saved(state, std::move(text));
  follow_files(state, project_folder(state), {*saved});
  report(state, Outcome{.text = "Saved."}, &status_line);
}

void reload_post_from_disk(const AppState& state, const Cell<std::string>& status_line,
                           const Cell<bool>& conflict) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  const std::string path = join_path(post->folder, post->name_on_disk());
  std::optional<Post> current = reread_post(state, *post);
  if (!current)
    return report(state, fail(std::string(kSaveError) + "the file could not be read"),
                  &status_line);
  conflict.set(false);
  drop_draft(state, draft_key(state, *post));
  remember_opened(state.opened_post, path, current->raw);
  state.selected_post.set(std::move(current));
  follow_files(state, project_folder(state), {path});
  report(state, Outcome{}, &status_line);
}

void publish(const AppState& state, const std::shared_ptr<SiteDataQueue>& site_data,
             const std::string& lang, const std::string& file_name, const std::string& title) {
  // The project file as it was read with the lists. The open post is published only while
  // its file is still what the editor started from.
  const std::string folder = project_folder(state);
  const ProjectConfig& config = state.posts.peek().config;
  const std::string source = join_path(lang_paths(config, folder, lang).queue, file_name);
  const auto stamp = opened_stamp(state.opened_post.peek(), source);
  auto published =
      store(state).publish(folder, config, lang, file_name, state.services->clock.now(), stamp);
  if (!published)
    return report(state, failed(fmt::format("Could not publish “{}”", title), published.error()));
  // A post published where it is stays the open one, and the editor follows its file
  // unless it holds unsaved edits.
  const std::optional<Post>& open = state.selected_post.peek();
  if (stamp && path_exists(source) && open && !find_draft(state, *open)) reload_open_post(state);
  if (published->command) site_data->request(folder, std::move(*published->command));
  follow_files(state, folder, published->changed());
  report(state, Outcome{});
}

void mark_posted(const AppState& state, const std::string& lang, const std::string& file_name,
                 const std::string& topic) {
  // The open post is marked posted only while its file is still what was opened.
  const std::string folder = project_folder(state);
  const std::string source = join_path(linkedin_dirs(folder, lang).queue, file_name);
  auto marked = store(state).mark_posted(folder, lang, file_name, state.services->clock.today(),
                                         opened_stamp(state.opened_linkedin.peek(), source));
  if (!marked)
    return report(state,
                  failed(fmt::format("Could not mark “{}” as posted", topic), marked.error()));
  follow_files(state, folder, *marked);
  report(state, Outcome{});
}

namespace {

// Brings back the posts of the delete notice; what could not come back stays in the trash,
// where the file manager finds it.
void undo_delete(const AppState& state) {
  const ProjectStore::Restored restored = store(state).restore(state.deleted.peek().posts);
  state.deleted.set(DeletedPosts{});
  follow_files(state, project_folder(state), restored.paths);
  if (restored.failed) report(state, failed("Could not restore from the trash", *restored.failed));
}

}  // namespace

void delete_post(const AppState& state, AppMode workspace, const std::string& lang,
                 const std::string& file_name, const std::string& title) {
  const std::string folder = project_folder(state);
  Result<TrashedPost> trashed = store(state).delete_post(
      folder, state.posts.peek().config, workspace, lang, file_name, state.services->environment);
  if (!trashed)
    return report(state, failed(fmt::format("Could not delete “{}”", title), trashed.error()));
  follow_files(state, folder, {trashed->post.original_path});

  // Deletes made while the notice of earlier ones shows join them under one Undo.
  DeletedPosts deleted = state.deleted.peek();
  const std::optional<Notice>& shown = state.notice.peek();
  if (!shown || shown->serial != deleted.notice_serial) deleted.posts.clear();
  deleted.posts.push_back(std::move(*trashed));
  const std::string text = deleted.posts.size() == 1
                               ? fmt::format("Deleted “{}”.", title)
                               : fmt::format("Deleted {} posts.", deleted.posts.size());
  report(state, Outcome{.text = text, .actions = {{"Undo", [state] { undo_delete(state); }}}});
  deleted.notice_serial = state.notice.peek()->serial;
  state.deleted.set(std::move(deleted));
}

}  // namespace quillmoor
