#include "screens/project_actions.h"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "screens/drafts.h"
#include "screens/notice.h"
#include "screens/site_data.h"
#include "screens/trust_dialog.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/site/post_names.h"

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

// The open post's file.
std::string open_path(const Post& post) {
  return join_path(post.folder, post.name_on_disk());
}

// Forgets the open post's draft and shows its file's current text; false when the file
// cannot be read.
bool discard_edits(const AppState& state) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return false;
  const std::string path = open_path(*post);
  std::optional<Post> current = reread_post(state, *post);
  if (!current) return false;
  drop_draft(state, draft_key(state, *post));
  remember_opened(state.opened_post, path, current->raw);
  state.selected_post.set(std::move(current));
  follow_files(state, project_folder(state), {path});
  return true;
}

}  // namespace

bool lies_in_project(std::string_view project, const std::string& folder) {
  if (project.empty() || folder.empty()) return false;
  const auto real_project = real_location(std::string(project));
  const auto real_folder = real_location(folder);
  return real_project && real_folder && is_within(*real_folder, *real_project);
}

void close_open_posts(const AppState& state) {
  state.editing.set(false);
  state.selected_post.set(std::nullopt);
  state.opened_post.set(std::nullopt);
  state.selected_linkedin.set(std::nullopt);
  state.opened_linkedin.set(std::nullopt);
}

// With a status line the text is set even when empty, so a bare `Outcome{}` clears an old message,
// and any actions are dropped. Without one, an empty text shows no notice at all.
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

Outcome open_outcome(const AppState& state, std::string text, std::string folder, std::string path,
                     std::string lang, Cell<std::string> list_lang) {
  auto open = [state, folder = std::move(folder), path = std::move(path), lang = std::move(lang),
               list_lang] {
    if (folder != project_folder(state))
      return report(state, fail("Could not open the post: its project is no longer open."));
    Post post;
    post.folder = lang_paths(state.posts.peek().config, folder, lang).queue;
    post.file_name = is_within(path, post.folder) ? path.substr(post.folder.size() + 1)
                                                  : std::string(path_file_name(path));
    post.lang = lang;
    post.listed_only = true;
    state.mode.set(AppMode::Blog);
    list_lang.set(lang);
    open_post(state, post);
  };
  return Outcome{.text = std::move(text), .actions = {{"Open", std::move(open)}}};
}

namespace {

// Tells start-up (for its benchmarks) that the lists shown are whole.
void lists_shown(const AppState& state) {
  if (state.services->on_whole_lists_shown) state.services->on_whole_lists_shown();
}

void take_lists(const AppState& state, const std::string& folder, std::uint64_t serial,
                ProjectPosts posts);
void show_early_read(const AppState& state, const std::string& folder,
                     std::shared_ptr<ListsRead> read);

// Shows what the read `read` of `folder`, the lists' read `serial`, has handed over since it
// was last looked at, then waits in the background for more, at most a tenth of a second,
// so that the progress shown moves on without drawing the lists again each time.
void follow_early_read(const AppState& state, const std::string& folder, std::uint64_t serial,
                       const std::shared_ptr<ListsRead>& read) {
  ListsReading& reading = *state.reading;
  if (serial != reading.started || !reading.under_way || reading.early != read) {
    // A later read took its place.
    read->stop();
    return;
  }
  ListsRead::Now now = read->take();
  // What was followed meanwhile may need a whole read of its own, shown as this one was.
  if (now.ended && now.posts && folder == project_folder(state) && !reading.followed.empty() &&
      !store(state).can_follow(*now.posts, folder, reading.followed))
    return show_early_read(state, folder, store(state).read_lists_early(folder));
  if (now.ended || folder != project_folder(state)) {
    reading.early.reset();
    state.progress.set(std::nullopt);
    if (!now.ended || !now.posts) {
      read->stop();
      reading.under_way = false;
      return;
    }
    take_lists(state, folder, serial, std::move(*now.posts));
    if (!reading.under_way) lists_shown(state);
    return;
  }
  if (now.posts) {
    // The first rows, read before a save or a publish the lists followed meanwhile.
    ProjectPosts shown = std::move(*now.posts);
    if (!reading.followed.empty()) (void)store(state).follow(shown, folder, reading.followed);
    state.posts.set(std::move(shown));
  }
  if (state.progress.peek() != now.progress) state.progress.set(std::move(now.progress));
  state.services->background.run(
      [read](std::stop_token stop) { read->wait(std::chrono::milliseconds(100), stop); },
      [state, folder, serial, read] { follow_early_read(state, folder, serial, read); });
}

// Shows the lists of `folder` as the read `read` hands them over, until it ends.
void show_early_read(const AppState& state, const std::string& folder,
                     std::shared_ptr<ListsRead> read) {
  ListsReading& reading = *state.reading;
  if (reading.early) reading.early->stop();
  const std::uint64_t serial = ++reading.started;
  reading.under_way = true;
  reading.followed.clear();
  reading.early = read;
  follow_early_read(state, folder, serial, read);
}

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
  // The lists shown are not whole yet: the new read shows its first rows in their place.
  if (reading.early) return show_early_read(state, folder, store(state).read_lists_early(folder));
  const std::uint64_t serial = ++reading.started;
  reading.under_way = true;
  reading.followed.clear();
  auto read = std::make_shared<ProjectPosts>();
  state.services->background.run(
      [&projects = store(state), folder, read](std::stop_token stop) {
        *read = projects.open(folder, stop);
        // The language pairs too, which the lists would otherwise build as they swap in.
        (void)pairs_of(*read);
      },
      [state, folder, serial, read] { take_lists(state, folder, serial, std::move(*read)); });
}

void open_lists(const AppState& state) {
  const std::string folder = project_folder(state);
  ProjectStore::FirstLists first = store(state).open_first(folder);
  const ProjectConfig config = first.posts.config;
  ListsReading& reading = *state.reading;
  if (reading.early) reading.early->stop();
  reading.early.reset();
  reading.under_way = false;
  state.progress.set(std::nullopt);
  state.posts.set(std::move(first.posts));
  // No lists of the last run to show: they are shown as the read goes.
  if (first.reading) return show_early_read(state, folder, std::move(first.reading));
  lists_shown(state);
  if (first.checked) return;
  // The lists shown were kept from the last run: the files are checked against the cache in
  // the background, and only the posts that changed are read again.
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
  if (!store(state).can_follow(state.posts.peek(), folder, paths))
    return reload_lists_in_background(state);
  state.posts.update([&](ProjectPosts& all) { (void)store(state).follow(all, folder, paths); });
}

std::optional<Post> reread_post(const AppState& state, const Post& open) {
  const ListDefaults list =
      blog_list_of(state.posts.peek().config, project_folder(state), open.folder);
  const FolderBounds within(project_folder(state));
  auto post = read_post(join_path(open.folder, open.name_on_disk()), list, &within);
  if (post) {
    // The list names a post of a subfolder by its path inside the list's folder, which its
    // images and its row are found by.
    post->folder = open.folder;
    post->file_name = open.file_name;
    post->raw_file_name = open.raw_file_name;
    if (!post->titled) post->title = shown_name(post->file_name);
    take_list_placement(state.posts.peek(), *post);
  }
  return post;
}

void remember_opened(const Cell<std::optional<OpenedFile>>& opened, std::string path,
                     std::optional<std::string_view> shown) {
  auto stamp = stamp_file(path);
  if (!stamp) {
    opened.set(std::nullopt);
    return;
  }
  // If the disk went from “a” to “b” while the editor shows “a”, the stamp holds the hash of “a”
  // and so does not match the file.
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
      reload_lists_in_background(state);
      return;
    }
    return open_post(state, *read);
  }
  state.selected_post.set(post);
  remember_opened(state.opened_post, join_path(post.folder, post.name_on_disk()), post.raw);
}

void save_open_post(const AppState& state, const Cell<std::string>& status_line,
                    const Cell<bool>& conflict, SaveCheck check) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  if (!lies_in_project(project_folder(state), post->folder))
    return report(state, fail(std::string(kSaveError) + "the post is not in the open project"),
                  &status_line);
  const std::string path = open_path(*post);
  // A draft is written only over the file it began from, however long ago that was; an
  // unedited post only over the file as it was opened.
  const Draft* draft = find_draft(state, *post);
  std::optional<FileStamp> stamp;
  if (check == SaveCheck::FileUnchanged) {
    if (draft && !draft->base) {
      conflict.set(true);
      return report(state, fail(kSaveError + file_changed_error().text), &status_line);
    }
    stamp = draft ? draft->base : opened_stamp(state.opened_post.peek(), path);
  }
  std::string text = editor_text(state, *post);
  const Result<std::string> saved =
      store(state).save_post(project_folder(state), *post, text, stamp);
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
  if (!state.selected_post.peek()) return;
  if (!discard_edits(state))
    return report(state, fail(std::string(kSaveError) + "the file could not be read"),
                  &status_line);
  conflict.set(false);
  report(state, Outcome{}, &status_line);
}

namespace {

// Writes the draft of `key` over its file as "Save changes" does: only inside the open
// project and, unless `check` is None, only over the file as the draft began. Sets
// `conflict`, when given, to whether another program changed the file since. Returns the
// path written.
Result<std::string> write_draft(const AppState& state, const DraftKey& key, SaveCheck check,
                                const Cell<bool>* conflict) {
  const auto found = state.drafts.peek().find(key);
  if (found == state.drafts.peek().end()) return fail("there is nothing to save");
  const Draft& draft = found->second;
  if (!lies_in_project(project_folder(state), draft.folder))
    return fail("the post is not in the open project");
  const bool checked = check == SaveCheck::FileUnchanged;
  if (conflict) conflict->set(checked && !draft.base);
  if (checked && !draft.base) return std::unexpected(file_changed_error());
  Post target;
  target.folder = draft.folder;
  target.file_name = key.file_name;
  Result<std::string> saved = store(state).save_post(project_folder(state), target, draft.text,
                                                     checked ? draft.base : std::nullopt);
  if (conflict) conflict->set(!saved && saved.error() == file_changed_error());
  return saved;
}

}  // namespace

void save_open_teasers(const AppState& state, const Cell<std::string>& status_line,
                       const Cell<bool>& conflict, SaveCheck check) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  const DraftKey key = teasers_draft_key(state, *post);
  const auto found = state.drafts.peek().find(key);
  if (found == state.drafts.peek().end()) return;
  const std::string text = found->second.text;
  const Result<std::string> saved = write_draft(state, key, check, &conflict);
  if (!saved) return report(state, fail(kSaveError + saved.error().text), &status_line);
  drop_draft(state, key);
  state.selected_post.update(
      [&](std::optional<Post>& open) { open->social = parse_social_sidecar(text); });
  follow_files(state, project_folder(state), {open_path(*post)});
  report(state, Outcome{.text = "Saved."}, &status_line);
}

void reload_open_teasers(const AppState& state, const Cell<std::string>& status_line,
                         const Cell<bool>& conflict) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  drop_draft(state, teasers_draft_key(state, *post));
  conflict.set(false);
  if (std::optional<Post> current = reread_post(state, *post))
    state.selected_post.update([&](std::optional<Post>& open) { open->social = current->social; });
  report(state, Outcome{}, &status_line);
}

namespace {

// The identity of the LinkedIn post `file_name` of `lang`'s queue or posted list.
DraftKey linkedin_key(const std::string& project, const std::string& lang, bool queued,
                      const std::string& file_name) {
  return {.project = project,
          .workspace = AppMode::LinkedIn,
          .lang = lang,
          .section = queued ? "queue" : "published",
          .file_name = file_name};
}

// The open LinkedIn post read again from `path`, in the list `key` names.
void reopen_linkedin(const AppState& state, const DraftKey& key, const std::string& path) {
  remember_opened(state.opened_linkedin, path);
  const ListDefaults list{.lang = key.lang, .published = key.section != "queue"};
  const FolderBounds within(project_folder(state));
  if (std::optional<LinkedInPost> read = read_linkedin_post(path, list, &within))
    state.selected_linkedin.set(std::move(*read));
}

}  // namespace

void save_open_linkedin(const AppState& state, const Cell<std::string>& status_line,
                        const Cell<bool>& conflict, SaveCheck check) {
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  if (!key) return;
  if (!state.drafts.peek().contains(*key))
    return report(state, Outcome{.text = "Saved."}, &status_line);
  const Result<std::string> saved = write_draft(state, *key, check, &conflict);
  if (!saved) return report(state, fail(kSaveError + saved.error().text), &status_line);
  drop_draft(state, *key);
  reopen_linkedin(state, *key, *saved);
  follow_files(state, project_folder(state), {*saved});
  report(state, Outcome{.text = "Saved."}, &status_line);
}

void reload_open_linkedin(const AppState& state, const Cell<std::string>& status_line,
                          const Cell<bool>& conflict) {
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  if (!key) return;
  const std::string path = state.opened_linkedin.peek()->path;
  drop_draft(state, *key);
  conflict.set(false);
  reopen_linkedin(state, *key, path);
  follow_files(state, project_folder(state), {path});
  report(state, Outcome{}, &status_line);
}

void save_open_post_as_new(const AppState& state) {
  const std::optional<Post>& post = state.selected_post.peek();
  if (!post) return;
  const std::string what = fmt::format("Could not save “{}”", post->file_name);
  if (!lies_in_project(project_folder(state), post->folder))
    return report(state, failed(what, Error("the post is not in the open project")));
  std::string text = editor_text(state, *post);
  const Result<std::string> saved = store(state).save_new_post(*post, text);
  if (!saved) return report(state, failed(what, saved.error()));
  remember_opened(state.opened_post, *saved);
  draft_saved(state, std::move(text));
  follow_files(state, project_folder(state), {*saved});
  report(state, Outcome{.text = fmt::format("Saved {}.", post->file_name)});
}

namespace {

// Whether the post file at `path` is one the user deleted here: its own notice, with its
// Undo, tells about it.
bool deleted_here(const AppState& state, const std::string& path) {
  return std::ranges::any_of(state.deleted.peek().posts, [&](const TrashedPost& trashed) {
    return trashed.post.original_path == path;
  });
}

// Writes the draft of the open LinkedIn post `key`, whose file is gone, as a new file under
// its old name, never replacing a file that took it meanwhile.
void save_linkedin_as_new(const AppState& state, const DraftKey& key) {
  const auto found = state.drafts.peek().find(key);
  const std::optional<OpenedFile>& opened = state.opened_linkedin.peek();
  if (found == state.drafts.peek().end() || !opened) return;
  const std::string what = fmt::format("Could not save “{}”", key.file_name);
  if (!lies_in_project(project_folder(state), found->second.folder))
    return report(state, failed(what, Error("the post is not in the open project")));
  Post target;
  target.folder = found->second.folder;
  target.file_name = key.file_name;
  const Result<std::string> saved = store(state).save_new_post(target, found->second.text);
  if (!saved) return report(state, failed(what, saved.error()));
  drop_draft(state, key);
  reopen_linkedin(state, key, *saved);
  follow_files(state, project_folder(state), {*saved});
  report(state, Outcome{.text = fmt::format("Saved {}.", key.file_name)});
}

// The same for the open LinkedIn post: one changed on disk is shown anew when it has no
// unsaved edits, and said otherwise; one removed is said while it has edits to keep.
void follow_open_linkedin(const AppState& state, const std::set<std::string>& changed) {
  const std::optional<OpenedFile>& opened = state.opened_linkedin.peek();
  if (!opened || !changed.contains(opened->path)) return;
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  if (!key) return;
  const bool edited = state.drafts.peek().contains(*key);
  if (!path_exists(opened->path)) {
    if (edited && !deleted_here(state, opened->path))
      show_notice(state,
                  Notice{.text = "This post was removed on disk.",
                         .actions = {{"Save as new",
                                      [state, key = *key] { save_linkedin_as_new(state, key); }}},
                         .sticky = true});
    return;
  }
  const auto stamp = stamp_file(opened->path);
  if (!stamp || *stamp == opened->stamp) return;
  if (!edited) return reopen_linkedin(state, *key, opened->path);
  show_notice(state, Notice{.text = "This post changed on disk.",
                            .actions = {{"Reload", [state, key = *key] {
                                           const std::optional<OpenedFile>& now =
                                               state.opened_linkedin.peek();
                                           if (!now) return;
                                           const std::string path = now->path;
                                           drop_draft(state, key);
                                           reopen_linkedin(state, key, path);
                                         }}}});
}

}  // namespace

void follow_open_post(const AppState& state, const std::set<std::string>& changed) {
  follow_open_linkedin(state, changed);
  const std::optional<Post>& open = state.selected_post.peek();
  if (!open || !changed.contains(open_path(*open))) return;
  if (!path_exists(open_path(*open))) {
    if (deleted_here(state, open_path(*open))) return;
    // The editor keeps the text, and the draft stays, until the user says what to do.
    show_notice(state,
                Notice{.text = "This post was removed on disk.",
                       .actions = {{"Save as new", [state] { save_open_post_as_new(state); }}},
                       .sticky = true});
    return;
  }
  const std::optional<Post> on_disk = reread_post(state, *open);
  if (!on_disk) return;
  // The teasers follow their sidecar unless they hold edits.
  if (on_disk->social != open->social &&
      !state.drafts.peek().contains(teasers_draft_key(state, *open)))
    state.selected_post.update([&](std::optional<Post>& post) { post->social = on_disk->social; });
  if (on_disk->raw == state.selected_post.peek()->raw) return;
  // With nothing unsaved there is nothing to lose: the editor shows the file as it is now.
  if (!find_draft(state, *open)) {
    remember_opened(state.opened_post, open_path(*on_disk), on_disk->raw);
    state.selected_post.set(*on_disk);
    return;
  }
  show_notice(state, Notice{.text = "This post changed on disk.",
                            .actions = {{"Reload", [state] { (void)discard_edits(state); }}}});
}

namespace {

// The open post, when its file was `from`, opened again from where it went: `name` in
// `folder`. Its draft goes with it.
void follow_moved_post(const AppState& state, const std::string& from, const std::string& folder,
                       const std::string& name) {
  const std::optional<Post>& open = state.selected_post.peek();
  if (!open || open_path(*open) != from) return;
  const DraftKey old_key = draft_key(state, *open);
  const auto found = state.drafts.peek().find(old_key);
  const std::optional<std::string> edits =
      found == state.drafts.peek().end() ? std::nullopt : std::optional(found->second.text);
  Post moved = *open;
  moved.folder = folder;
  moved.file_name = name;
  moved.raw_file_name.clear();
  std::optional<Post> read = reread_post(state, moved);
  if (!read) return close_open_posts(state);
  if (edits) drop_draft(state, old_key);
  remember_opened(state.opened_post, open_path(*read), read->raw);
  state.selected_post.set(*read);
  if (edits) edit_draft(state, *read, *edits);
}

// What a publish changed, as the notice names it: where the post went, its date and its
// draft flag.
std::string published_text(const std::string& title, const Published& published,
                           const std::string& project) {
  constexpr std::array<std::string_view, 2> kKeys{"date", "draft"};
  const auto before = front_matter_values(find_front_matter(published.before), kKeys);
  const auto after = front_matter_values(find_front_matter(published.after), kKeys);
  std::vector<std::string> changes;
  if (path_parent(published.source) != path_parent(published.destination)) {
    const std::string_view where = path_parent(published.destination);
    changes.push_back(fmt::format(
        "moved to {}", is_within(where, project) && where.size() > project.size()
                           ? where.substr(project.size() + (project.ends_with('/') ? 0 : 1))
                           : where));
  }
  if (before[0] != after[0] && after[0])
    changes.push_back(before[0] ? fmt::format("date {} → {}", *before[0], *after[0])
                                : fmt::format("date {}", *after[0]));
  if (is_true_text(before[1]) && !is_true_text(after[1])) changes.push_back("draft: false");
  if (changes.empty()) return fmt::format("Published “{}”", title);
  return fmt::format("Published “{}”: {}", title, fmt::join(changes, ", "));
}

// Everything the publish notice's Undo needs.
struct PublishToUndo {
  std::string project;
  std::string title;
  std::string queue_folder;
  std::string file_name;
  Published published;
  std::weak_ptr<SiteDataQueue> site_data;
};

void undo_publish(const AppState& state, const PublishToUndo& undo) {
  const std::string what = fmt::format("Could not undo the publish of “{}”", undo.title);
  if (undo.project != project_folder(state))
    return report(state, failed(what, Error("its project is no longer open")));
  const Published& published = undo.published;
  auto undone = store(state).unpublish(published);
  if (!undone) return report(state, failed(what, undone.error()));
  follow_moved_post(state, published.destination, undo.queue_folder, undo.file_name);
  follow_files(state, undo.project, *undone);
  // The site's data follows the post back.
  if (const auto site_data = undo.site_data.lock(); site_data && published.command)
    site_data->request(undo.project, *published.command);
  report(state, Outcome{.text = fmt::format("“{}” is back in the queue.", undo.title)});
}

void publish_now(const AppState& state, const std::shared_ptr<SiteDataQueue>& site_data,
                 const std::string& lang, const std::string& file_name, const std::string& title) {
  // The project file as it was read with the lists. The open post is published only while
  // its file is still what the editor started from.
  const std::string folder = project_folder(state);
  const ProjectConfig& config = state.posts.peek().config;
  const std::string queue = lang_paths(config, folder, lang).queue;
  const std::string source = join_path(queue, file_name);
  const auto stamp = opened_stamp(state.opened_post.peek(), source);
  auto published =
      store(state).publish(folder, config, lang, file_name, state.services->clock.now(), stamp);
  if (!published)
    return report(state, failed(fmt::format("Could not publish “{}”", title), published.error()));
  // The open post follows its file to where it went.
  follow_moved_post(state, published->source, published->destination_folder,
                    published->destination_name);
  // A command the user said not to run is told in the publish's own notice, so that its
  // Undo stays.
  std::optional<NoticeAction> review;
  if (published->command) site_data->request(folder, *published->command, &review);
  // The files git may be asked to commit for this publish, teasers included.
  state.published.update([&](std::vector<PublishedPost>& all) {
    std::vector<std::string> paths = published->changed();
    paths.push_back(sidecar_path(published->source));
    paths.push_back(sidecar_path(published->destination));
    all.push_back(PublishedPost{.title = title, .paths = std::move(paths)});
  });
  follow_files(state, folder, published->changed());
  // After the site command's notice, which the publish's Undo must not give way to.
  const PublishToUndo undo{.project = folder,
                           .title = title,
                           .queue_folder = queue,
                           .file_name = file_name,
                           .published = *published,
                           .site_data = site_data};
  Outcome outcome{.text = published_text(title, *published, folder),
                  .actions = {{"Undo", [state, undo] { undo_publish(state, undo); }}}};
  if (review) {
    outcome.text += fmt::format(". {}", kNotTrustedNotice);
    outcome.actions.push_back(std::move(*review));
  }
  report(state, outcome);
}

// Writes the draft of the queued post `key` over its file, as "Save changes" would, then
// publishes the post.
void save_and_publish(const AppState& state, const std::shared_ptr<SiteDataQueue>& site_data,
                      const DraftKey& key, const std::string& lang, const std::string& title) {
  const std::string what = fmt::format("Could not publish “{}”", title);
  if (key.project != project_folder(state))
    return report(state, failed(what, Error("its project is no longer open")));
  const auto found = state.drafts.peek().find(key);
  if (found != state.drafts.peek().end()) {
    const Draft draft = found->second;
    if (!draft.base || !lies_in_project(key.project, draft.folder))
      return report(state, failed(what, file_changed_error()));
    Post target;
    target.folder = draft.folder;
    target.file_name = key.file_name;
    const Result<std::string> saved =
        store(state).save_post(key.project, target, draft.text, draft.base);
    if (!saved) return report(state, failed(what, saved.error()));
    const std::optional<Post>& open = state.selected_post.peek();
    if (open && draft_key(state, *open) == key) {
      remember_opened(state.opened_post, *saved);
      draft_saved(state, draft.text);
    } else {
      drop_draft(state, key);
    }
  }
  publish_now(state, site_data, lang, key.file_name, title);
}

}  // namespace

void publish(const AppState& state, const std::shared_ptr<SiteDataQueue>& site_data,
             const std::string& lang, const std::string& file_name, const std::string& title) {
  // What the editor holds is what the writer means to publish: it is saved first, on
  // their word.
  const DraftKey key = blog_draft_key(project_folder(state), lang, true, file_name);
  if (!state.drafts.peek().contains(key))
    return publish_now(state, site_data, lang, file_name, title);
  show_notice(state, Notice{.text = "This post has unsaved changes.",
                            .actions = {{"Save and publish",
                                         [state, site_data, key, lang, title] {
                                           save_and_publish(state, site_data, key, lang, title);
                                         }},
                                        {"Cancel", [] {}}},
                            .sticky = true});
}

namespace {

void mark_posted_now(const AppState& state, const std::string& lang, const std::string& file_name,
                     const std::string& topic) {
  // The open post is marked posted only while its file is still what was opened.
  const std::string folder = project_folder(state);
  const std::string source = join_path(linkedin_dirs(folder, lang).queue, file_name);
  auto marked = store(state).mark_posted(folder, lang, file_name, state.services->clock.today(),
                                         opened_stamp(state.opened_linkedin.peek(), source));
  if (!marked)
    return report(state,
                  failed(fmt::format("Could not mark “{}” as posted", topic), marked.error()));
  // The open post follows its file to the posted ones.
  if (const auto& opened = state.opened_linkedin.peek(); opened && opened->path == source)
    reopen_linkedin(state, linkedin_key(folder, lang, false, file_name), marked->back());
  follow_files(state, folder, *marked);
  report(state, Outcome{});
}

// Writes the draft of the queued LinkedIn post `key` over its file, as "Save changes"
// would, then marks the post posted.
void save_and_mark_posted(const AppState& state, const DraftKey& key, const std::string& lang,
                          const std::string& topic) {
  const Result<std::string> saved = write_draft(state, key, SaveCheck::FileUnchanged, nullptr);
  if (!saved)
    return report(state,
                  failed(fmt::format("Could not mark “{}” as posted", topic), saved.error()));
  drop_draft(state, key);
  if (const auto& opened = state.opened_linkedin.peek(); opened && opened->path == *saved)
    remember_opened(state.opened_linkedin, *saved);
  mark_posted_now(state, lang, key.file_name, topic);
}

}  // namespace

void mark_posted(const AppState& state, const std::string& lang, const std::string& file_name,
                 const std::string& topic) {
  // As with a publish, what the editor holds is saved first, on the user's word.
  const DraftKey key = linkedin_key(project_folder(state), lang, true, file_name);
  if (!state.drafts.peek().contains(key)) return mark_posted_now(state, lang, file_name, topic);
  show_notice(state, Notice{.text = "This post has unsaved changes.",
                            .actions = {{"Save and mark posted",
                                         [state, key, lang, topic] {
                                           save_and_mark_posted(state, key, lang, topic);
                                         }},
                                        {"Cancel", [] {}}},
                            .sticky = true});
}

namespace {

// Brings back the posts of the delete notice; what could not come back stays in the trash,
// where the file manager finds it.
void undo_delete(const AppState& state) {
  // The posts are read from the record here, so it can be emptied only afterwards.
  const ProjectStore::Restored restored = store(state).restore(state.deleted.peek().posts);
  state.deleted.set(DeletedPosts{});
  // Paths that did come back are followed even when another post failed, so the lists also show a
  // partial undo.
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
  // This comes before `*trashed` is moved into the record below, which would take the path with
  // it.
  follow_files(state, folder, {trashed->post.original_path});

  // Deletes made while the notice of earlier ones shows join them under one Undo.
  DeletedPosts deleted = state.deleted.peek();
  const std::optional<Notice>& shown = state.notice.peek();
  // The serial tells whether the notice on show is still that of the last delete. If that was 5
  // and 5 still shows, the posts are kept and this one joins them; if it has closed, or notice 6
  // took its place, the Undo covers this post alone.
  if (!shown || shown->serial != deleted.notice_serial) deleted.posts.clear();
  deleted.posts.push_back(std::move(*trashed));
  const std::string text = deleted.posts.size() == 1
                               ? fmt::format("Deleted “{}”.", title)
                               : fmt::format("Deleted {} posts.", deleted.posts.size());
  report(state, Outcome{.text = text, .actions = {{"Undo", [state] { undo_delete(state); }}}});
  // The text is never empty and no status line is given, so report has just put a notice in the
  // cell. Recording its new serial is what lets the next delete join this one; with the old serial
  // the gathered posts would be dropped.
  deleted.notice_serial = state.notice.peek()->serial;
  state.deleted.set(std::move(deleted));
}

}  // namespace quillmoor
