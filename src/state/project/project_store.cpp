/*
 * Reads a project's post lists on background threads and carries out the file operations on its
 * posts. A read started by `start_read` runs `run_read`, which gives out growing snapshots through
 * `hand_over`: kept lists, or else the project file, the first rows and then the whole. The reader
 * of a `ListsRead` picks up the newest snapshot with `take`, alone or after one of the waits. Two
 * mutexes are at work: a read's own guards its snapshot and flags, the store's guards the
 * prefetched read, the started reads and their count. `publish` fills a `Published` record that
 * `unpublish` later needs to undo it.
 */
#include "state/project/project_store.h"

#include <fmt/format.h>
#include <malloc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <utility>

#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/list_cache.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/shown_lists.h"
#include "state/project/site_script.h"
#include "state/site/post_names.h"
#include "state/site/site_generator.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

// Enough rows for a screen of each list, whatever the window's height.
constexpr std::size_t kFirstRows = 100;

}  // namespace

// The stop is requested before the members go, so that joining the thread waits for a read told to
// end early and not for the rest of the project. `m_stop` is separate from the stop source inside
// the `std::jthread`: the token the read looks at comes from here.
ListsRead::~ListsRead() {
  m_stop.request_stop();
}

void ListsRead::stop() {
  m_stop.request_stop();
}

// Replaces a snapshot nobody has taken yet, so a slow reader skips to the newest one. Having a
// snapshot at all implies that the project file was read, hence the flag set on each call.
void ListsRead::hand_over(ProjectPosts posts, bool ended, bool checked) {
  {
    const std::lock_guard lock(m_mutex);
    m_posts = std::move(posts);
    m_project_file_read = true;
    m_ended = ended;
    m_checked = checked;
  }
  // Notified after the lock is released, so that a woken waiter does not block on it at once.
  m_changed.notify_all();
}

// Gives each snapshot once: a second call before the next `hand_over` has no posts, while the
// flags and the progress are still filled in.
ListsRead::Now ListsRead::take() {
  const std::lock_guard lock(m_mutex);
  // `std::exchange` is needed because a moved-from optional still has a value, and the condition
  // in `wait` would then stay true with nothing new to take.
  Now now{.posts = std::exchange(m_posts, std::nullopt), .ended = m_ended, .checked = m_checked};
  now.progress.read = m_control.read;
  // The listings of the whole read find again what those of the first rows found, and more.
  now.progress.found = std::max<std::size_t>(m_control.found, m_first_found);
  // The first rows and the whole read count the same posts separately, so the larger count is
  // shown and not their sum. With 100 first rows known and 30 posts counted so far, a list shows
  // 100 until the whole read passes that.
  now.progress.first_rows = m_first_rows;
  // A list's first rows are among what its read has counted once it has come that far.
  for (std::size_t list = 0; list < kListCount; ++list)
    if (m_control.counted[list] || m_first_rows[list])
      now.progress.counted[list] = std::max(m_control.posts[list].load(), m_first_counts[list]);
  return now;
}

// Returns nothing about why it woke: a snapshot, the end, the time limit and a stop look alike
// here, and `take` tells what there is.
void ListsRead::wait(std::chrono::milliseconds most, std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  // The condition is tested before sleeping, so a snapshot handed over before this call is not
  // missed.
  m_changed.wait_for(lock, stop, most, [this] { return m_posts.has_value() || m_ended; });
}

// The end counts too, because a read stopped before its first `hand_over` has no snapshot to
// announce.
void ListsRead::wait_for_project_file() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_project_file_read || m_ended; });
}

ListsRead::Now ListsRead::wait_for_end() {
  {
    // This lock must be gone before `take`, which locks the same mutex and would otherwise
    // deadlock.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended; });
  }
  return take();
}

ProjectStore::ProjectStore(std::string cache_folder) : m_cache_folder(std::move(cache_folder)) {}

// The threads use this store through `this`, so it may not go before the last of them is done,
// including those whose `ListsRead` is held elsewhere.
ProjectStore::~ProjectStore() {
  // Reads still under way end between two files, keeping nothing.
  std::vector<std::shared_ptr<ListsRead>> reads;
  {
    const std::lock_guard lock(m_mutex);
    reads.push_back(std::move(m_prefetched));
    for (const std::weak_ptr<ListsRead>& started : m_reads)
      if (auto read = started.lock()) reads.push_back(std::move(read));
  }
  // All are told to stop before any is released, so they wind down side by side and not one after
  // the other.
  for (const auto& read : reads)
    if (read) read->stop();
  // Releasing the last reference joins a thread that locks the store's mutex as it finishes, so
  // this happens with the mutex free.
  reads.clear();
  std::unique_lock lock(m_mutex);
  // Reads that others still hold are not joined by the release above; the count of running threads
  // covers them.
  m_read_ended.wait(lock, [this] { return m_running == 0; });
}

// The caller owns the read: the store remembers it through a weak pointer, and dropping the last
// reference stops and joins it. `kept` allows the lists saved by an earlier read to be used.
std::shared_ptr<ListsRead> ProjectStore::start_read(const std::string& folder, bool kept) {
  std::shared_ptr<ListsRead> read(new ListsRead());
  // Set before the thread exists, since `run_read` looks at the token without a lock.
  read->m_control.stop = read->m_stop.get_token();
  {
    const std::lock_guard lock(m_mutex);
    // Entries of reads already destroyed are dropped here, which keeps the list from growing with
    // each project opened.
    std::erase_if(m_reads,
                  [](const std::weak_ptr<ListsRead>& started) { return started.expired(); });
    m_reads.push_back(read);
    // Counted before the thread starts; counted inside it, the destructor could find zero while a
    // thread was about to run.
    ++m_running;
  }
  // The thread gets a plain reference, not a shared pointer: if it held the last one, it would
  // destroy its own `std::jthread` and try to join itself. The reference stays valid because
  // destroying the read joins the thread first.
  read->m_thread = std::jthread([this, &read = *read, folder, kept] {
    run_read(read, folder, kept);
    // Whatever happened, whoever waits for the end hears of it; a read stopped part way
    // hands over nothing.
    {
      const std::lock_guard lock(read.m_mutex);
      // A read that had already handed over its final lists keeps them even if the stop arrives
      // afterwards.
      if (read.m_control.stopped() && !read.m_ended) read.m_posts.reset();
      read.m_project_file_read = true;
      read.m_ended = true;
    }
    read.m_changed.notify_all();
    // What the read left free in this thread's heap goes back to the system rather than
    // staying with the process for good.
    malloc_trim(0);
    // This is the store's mutex, not the one of the read locked above.
    const std::lock_guard lock(m_mutex);
    --m_running;
    // Notified with the lock held: otherwise the destructor could see zero and destroy the
    // condition variable before this call reached it.
    m_read_ended.notify_all();
  });
  return read;
}

void ProjectStore::run_read(ListsRead& read, const std::string& folder, bool kept) {
  // The callback runs on the thread of the read, not on the one that started it.
  const auto step = [&](ReadStep reached) {
    if (on_read_step) on_read_step(reached);
  };
  // Zero means that no kept lists are tried, either because the caller did not want them or
  // because the cache has no generation to give.
  const std::uint64_t generation = kept ? list_cache_generation(m_cache_folder, folder) : 0;
  LoadedProjectConfig loaded = open_project_file(folder);
  ProjectPosts posts{.config = std::move(loaded.config), .project_file = std::move(loaded.report)};
  if (generation != 0 && read_shown_lists(m_cache_folder, folder, generation, posts)) {
    // The language pairs as well, which the first screen shows.
    (void)pairs_of(posts);
    // Ended but not checked: these lists come from what was kept and were not compared with the
    // post files. `open` refuses them for that reason, while `open_first` passes the flag on.
    return read.hand_over(std::move(posts), true, false);
  }
  // Copied, not moved, because the configuration and the report are needed again for the first
  // rows and for the whole read.
  read.hand_over(posts, false);
  step(ReadStep::ProjectFileRead);
  if (read.m_control.stopped()) return;

  // A separate object, so that the whole read below starts from `posts` without the first rows in
  // it.
  ProjectPosts first{.config = posts.config, .project_file = posts.project_file};
  const FirstRows rows = read_first_rows(first, folder, kFirstRows);
  if (read.m_control.stopped()) return;
  {
    // The counts are written before the rows are handed over, so a `take` that gets the rows also
    // sees their counts. The block ends before `hand_over`, which takes the same mutex.
    const std::lock_guard lock(read.m_mutex);
    read.m_first_rows = rows.known;
    read.m_first_found = rows.found;
    for (const char* lang : kListLanguages)
      for (const Section section : {Section::Queue, Section::Published}) {
        read.m_first_counts[*list_number({.lang = lang, .section = section})] =
            first.blog(lang, section).size();
        read.m_first_counts[*list_number(
            {.workspace = AppMode::LinkedIn, .lang = lang, .section = section})] =
            first.linkedin(lang, section).size();
      }
  }
  read.hand_over(std::move(first), false);
  step(ReadStep::FirstRowsRead);

  ProjectPosts whole = read_lists(folder, std::move(posts), &read.m_control);
  // A stopped `read_lists` returns part of the posts, which must not be handed over as the final
  // lists.
  if (read.m_control.stopped()) return;
  (void)pairs_of(whole);
  step(ReadStep::WholeRead);
  read.hand_over(std::move(whole), true);
}

void ProjectStore::prefetch(std::string folder) {
  // Started before locking, since `start_read` locks the store's mutex itself.
  std::shared_ptr<ListsRead> read = start_read(folder, true);
  const std::lock_guard lock(m_mutex);
  m_prefetched = std::move(read);
  m_prefetched_folder = std::move(folder);
}

// Gives up the prefetched read once, and only for the folder it was started for; a request for
// another folder leaves it in place.
std::shared_ptr<ListsRead> ProjectStore::take_prefetched(const std::string& folder) {
  const std::lock_guard lock(m_mutex);
  if (m_prefetched && m_prefetched_folder == folder) return std::move(m_prefetched);
  return {};
}

std::shared_ptr<ListsRead> ProjectStore::read_lists_early(const std::string& folder) {
  return start_read(folder, false);
}

// Returns as soon as the project file is known, so the lists may still be without posts. `reading`
// is then set and gives the later snapshots.
ProjectStore::FirstLists ProjectStore::open_first(const std::string& folder) {
  std::shared_ptr<ListsRead> read = take_prefetched(folder);
  if (!read) read = start_read(folder, true);
  read->wait_for_project_file();
  ListsRead::Now now = read->take();
  FirstLists lists{.posts = std::move(now.posts).value_or(ProjectPosts{}), .checked = now.checked};
  // `ended` and the posts come from the same `take`, so a read left out here has nothing more to
  // give. It is released on return.
  if (!now.ended) lists.reading = std::move(read);
  return lists;
}

// Unlike `open_first`, waits for complete lists. A prefetched read that ended with kept, unchecked
// lists is discarded and the folder is read again.
ProjectPosts ProjectStore::open(const std::string& folder, std::stop_token stop) {
  if (auto prefetched = take_prefetched(folder)) {
    ListsRead::Now now = prefetched->wait_for_end();
    if (now.ended && now.checked && now.posts) return std::move(*now.posts);
  }
  if (!stop.stop_possible()) return read(folder);
  ReadControl control;
  control.stop = std::move(stop);
  return read(folder, &control);
}

// No value means that the question cannot be answered file by file and a whole read is needed; an
// empty list means that nothing changed.
std::optional<std::vector<std::string>> ProjectStore::changed_files(const std::string& folder,
                                                                    const ProjectConfig& config,
                                                                    std::stop_token stop) const {
  const std::vector<ContentFolder> folders = content_folders(config, folder);
  if (languages_share_folders(config)) return std::nullopt;
  // A generator's rules place a post by what other files and the date say too: its site is
  // read whole.
  if (detect_site_generator(folder).generator != SiteGenerator::None) return std::nullopt;
  // A subfolder would need a deeper listing than the one below, and two entries with the same path
  // would have their files counted twice.
  for (const ContentFolder& where : folders) {
    if (where.subfolders) return std::nullopt;
    for (const ContentFolder& other : folders)
      if (&other != &where && other.path == where.path) return std::nullopt;
  }
  const auto cache = RememberedKeys::read(m_cache_folder, folder, stop);
  if (!cache) return std::nullopt;
  // Nothing outside the project is looked at, as no read of the lists does.
  const FolderBounds within(folder);
  // The files of one folder that differ from what the cache remembers (changed or added),
  // or nothing when stopped. A folder that lost files sets `gone`: the cache keeps no paths
  // to name them by, so only a whole read can tell.
  std::atomic<bool> gone = false;
  // Runs on one thread per folder. The threads share the cache, the bounds and `gone`, which is
  // atomic because several may set it.
  const auto changed_in = [&](const std::string& path) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> changed;
    const auto dir = Directory::open(path, &within);
    // A folder that cannot be opened has no names, so it counts as having lost its files if the
    // cache remembers some there.
    std::vector<std::string> names = dir ? dir->names() : std::vector<std::string>{};
    std::size_t found = 0;
    for (const std::string& name : names) {
      if (stop.stop_requested()) return std::nullopt;
      if (file_extension(name) != "md" || is_section_page(name)) continue;
      const std::string file = join_path(path, name);
      const bool remembered = cache->remembers(file);
      if (remembered) ++found;
      const auto key = dir->regular_file_key(name.c_str());
      // With a key, the file is changed when the cache does not hold that key, which covers new
      // files as well. Without one, as for something that is not a regular file, it matters only
      // if the cache knew it as a post.
      if (key ? !cache->holds(file, *key) : remembered) changed.push_back(file);
    }
    // New files do not hide lost ones, because only remembered files are counted: with 5 in the
    // cache, one deleted and one added, `found` is 4 and `gone` is set.
    if (found < cache->count_in(path)) gone = true;
    return changed;
  };
  std::vector<std::future<std::optional<std::vector<std::string>>>> each;
  for (const ContentFolder& where : folders)
    each.push_back(std::async(std::launch::async, changed_in, where.path));
  std::vector<std::string> changed;
  bool stopped = false;
  // Results are joined in the order of the folders, whichever thread finishes first.
  for (auto& found : each) {
    auto files = found.get();
    if (!files) stopped = true;
    if (files) changed.insert(changed.end(), files->begin(), files->end());
  }
  // What the check left free in the heaps of its threads goes back to the system.
  malloc_trim(0);
  if (stopped || gone) return std::nullopt;
  return changed;
}

LoadedProjectConfig ProjectStore::open_project_file(const std::string& folder) {
  ProjectFileRead read = read_project_config(folder);
  // A failed write is logged and not returned: the project still opens with the configuration in
  // hand.
  if (read.new_text) {
    const Done written = write_file_atomic(project_file_path(folder), *read.new_text);
    if (!written)
      spdlog::warn("Could not write {}: {}", log_text(project_file_path(folder)),
                   written.error().text);
    // Nothing was created: there is nothing to tell.
    if (!written && read.creates) read.report = {};
  }
  warn_once(content_folder_warnings(read.config, folder));
  return {std::move(read.config), std::move(read.report)};
}

namespace {

// "Read the project /blog in 12 ms: 40 blog and 6 LinkedIn posts".
void log_project_read(const std::string& folder, const ProjectPosts& posts,
                      std::chrono::steady_clock::time_point started) {
  // Checked first, so that the posts are not counted for a message nobody will see.
  if (!spdlog::should_log(spdlog::level::debug)) return;
  std::size_t blog = 0;
  std::size_t linkedin = 0;
  for (const auto& list : posts.blog_lists) blog += list.size();
  for (const auto& list : posts.linkedin_lists) linkedin += list.size();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  spdlog::debug("Read the project {} in {} ms: {} blog and {} LinkedIn posts", log_text(folder),
                elapsed.count(), blog, linkedin);
}

}  // namespace

ProjectPosts ProjectStore::read(const std::string& folder, ReadControl* control) {
  LoadedProjectConfig loaded = open_project_file(folder);
  return read_lists(folder,
                    {.config = std::move(loaded.config), .project_file = std::move(loaded.report)},
                    control);
}

// `control` may be null for a read that cannot be stopped. On a stop, the return comes before both
// saves, so the cache of the last complete read stays as it was.
ProjectPosts ProjectStore::read_lists(const std::string& folder, ProjectPosts posts,
                                      ReadControl* control) {
  const auto started = std::chrono::steady_clock::now();
  remove_stale_post_temporaries(folder, posts.config);
  ListCache cache(m_cache_folder, folder);
  read_project_lists(posts, folder, &cache, control);
  // A read stopped part way lists only some of the posts: nothing of it is kept.
  if (control && control->stopped()) return posts;
  cache.save();
  // Stored under the generation of the cache saved just before; `run_read` presents a generation
  // when it asks for these lists again.
  save_shown_lists(m_cache_folder, folder, cache.generation(), posts);
  log_project_read(folder, posts, started);
  return posts;
}

// A text is logged once in the life of the store, even across projects. Reads call this from their
// own threads, hence the lock, so a caller must not already hold it.
void ProjectStore::warn_once(const std::vector<std::string>& warnings) {
  const std::lock_guard lock(m_mutex);
  for (const std::string& warning : warnings)
    if (m_warned.insert(warning).second) spdlog::warn("{}", log_text(warning));
}

bool ProjectStore::follow(ProjectPosts& posts, const std::string& folder,
                          std::span<const std::string> paths) const {
  return update_listed_posts(posts, folder, paths);
}

bool ProjectStore::can_follow(const ProjectPosts& posts, const std::string& folder,
                              std::span<const std::string> paths) const {
  return lists_can_follow(posts, folder, paths);
}

// Overwrites the post in place and returns its path. Without `unchanged` the present contents are
// replaced whatever they are; with it, a file that changed since that stamp is left alone.
Result<std::string> ProjectStore::save_post(const std::string& folder, const Post& post,
                                            std::string_view text,
                                            const std::optional<FileStamp>& unchanged) const {
  if (post.folder.empty()) return fail("the post's file is not known");
  std::string path = join_path(post.folder, post.name_on_disk());
  // Checked before the file is stamped or written, so a path outside the project is refused
  // untouched.
  if (Done inside = FolderBounds(folder).check(path); !inside)
    return std::unexpected(std::move(inside.error()));
  if (unchanged && changed_since(path, *unchanged)) return std::unexpected(file_changed_error());
  if (Done written = overwrite_file(path, text); !written)
    return std::unexpected(std::move(written.error()));
  return path;
}

// Moves a queued post to its published place and records what an undo needs: the bytes before, the
// bytes after and the stamp of the result.
Result<Published> ProjectStore::publish(const std::string& folder, const ProjectConfig& config,
                                        std::string_view lang, std::string_view file_name,
                                        const LocalTime& now,
                                        const std::optional<FileStamp>& unchanged) const {
  Published done;
  done.source = join_path(lang_paths(config, folder, lang).queue, file_name);
  // The bytes kept for an undo are the ones published: the publish goes on only while the
  // file is still what was read here.
  auto before = read_file(done.source);
  if (!before) return std::unexpected(std::move(before.error()));
  auto stamp = stamp_file(done.source);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  const FileStamp expected = unchanged.value_or(*stamp);
  // Reading and stamping are two steps, and the hash ties them together: a file rewritten in
  // between, or since the caller's stamp, has another hash and the publish ends before anything is
  // moved.
  if (content_hash(*before) != expected.hash) return std::unexpected(file_changed_error());
  done.before = std::move(*before);
  // A post without teasers is normal, so a failed read leaves the field empty and does not end the
  // publish.
  if (auto sidecar = read_file(sidecar_path(done.source)))
    done.sidecar_before = std::move(*sidecar);

  if (Done published = publish_post(folder, lang, file_name, config, now, expected); !published)
    return std::unexpected(std::move(published.error()));
  done.destination = published_path(folder, lang, file_name, config, now.date);
  done.command = after_publish_command(config, folder);
  done.destination_folder = lang_paths(config, folder, lang).published;
  // Trailing slashes would shift the cut below: "/blog/posts//" becomes "/blog/posts". A lone "/"
  // is kept.
  while (done.destination_folder.size() > 1 && done.destination_folder.ends_with('/'))
    done.destination_folder.pop_back();
  // The name keeps any subfolder: "/blog/posts/2024/a.md" in "/blog/posts" gives "2024/a.md", the
  // added one skipping the slash. A destination outside the folder gives its bare file name.
  done.destination_name = is_within(done.destination, done.destination_folder)
                              ? done.destination.substr(done.destination_folder.size() + 1)
                              : std::string(path_file_name(done.destination));
  // What the publish wrote is what an undo may take back.
  if (auto after = read_file(done.destination)) done.after = std::move(*after);
  if (auto after = stamp_file(done.destination)) done.after_stamp = *after;
  return done;
}

// Puts the queued bytes back and removes the published file, returning the paths touched. The
// checks come before the first write, so a refusal by one of them leaves both places as they were.
Result<std::vector<std::string>> ProjectStore::unpublish(const Published& published) const {
  const std::string& source = published.source;
  const std::string& destination = published.destination;
  const auto now = stamp_file(destination);
  if (!now) return fail("the published post is no longer there");
  if (*now != published.after_stamp) return fail("the post changed since it was published");
  // When a post is published where it lies, there is one file to restore; going on would find the
  // name taken and refuse.
  if (source == destination) {
    if (Done written = overwrite_file(source, published.before); !written)
      return std::unexpected(std::move(written.error()));
    return std::vector{source};
  }
  // The teasers went with the post: only the ones the publish wrote are taken back.
  const std::string moved_sidecar = sidecar_path(destination);
  const auto sidecar_now = read_file(moved_sidecar);
  // Teasers added, removed or edited since the publish all differ here; having none both before
  // and now counts as unchanged.
  if (sidecar_now.has_value() != published.sidecar_before.has_value() ||
      (sidecar_now && *sidecar_now != *published.sidecar_before))
    return fail("its teasers changed since it was published");

  if (Done made = create_directories(std::string(path_parent(source))); !made)
    return std::unexpected(std::move(made.error()));
  // The queued copy is written before the published one is removed, so a failure in between leaves
  // two copies and not none.
  const Result<bool> created = create_file_exclusive(source, published.before);
  if (!created) return std::unexpected(created.error());
  if (!*created)
    return fail(fmt::format("another file is named {} in the queue now", path_file_name(source)));
  if (published.sidecar_before)
    (void)create_file_exclusive(sidecar_path(source), *published.sidecar_before);
  if (Done removed = remove_file(destination); !removed) {
    // Both copies are there: the queued one goes again, so that the post is not listed twice.
    (void)remove_file(source);
    return std::unexpected(std::move(removed.error()));
  }
  if (sidecar_now) (void)remove_file(moved_sidecar);
  sync_folder(std::string(path_parent(destination)));
  return std::vector{source, destination};
}

// For a post that has no file yet: unlike `save_post` it creates the folder, and it refuses a name
// that is taken instead of overwriting.
Result<std::string> ProjectStore::save_new_post(const Post& post, std::string_view text) const {
  if (post.folder.empty()) return fail("the post's file is not known");
  std::string path = join_path(post.folder, post.name_on_disk());
  if (Done made = create_directories(std::string(path_parent(path))); !made)
    return std::unexpected(std::move(made.error()));
  const Result<bool> created = create_file_exclusive(path, text);
  if (!created) return std::unexpected(created.error());
  // Success with the value false means that the name was taken, which is different from the
  // failure to create handled above.
  if (!*created) return fail(fmt::format("a file named {} is there", path_file_name(path)));
  return path;
}

Result<std::vector<std::string>> ProjectStore::mark_posted(
    const std::string& folder, std::string_view lang, std::string_view file_name,
    std::string_view today, const std::optional<FileStamp>& unchanged) const {
  const PostFolders folders = linkedin_dirs(folder, lang);
  if (Done marked = mark_linkedin_posted(folder, lang, file_name, today, unchanged); !marked)
    return std::unexpected(std::move(marked.error()));
  // Both paths are returned, the one in the queue and the one among the published posts.
  return std::vector{join_path(folders.queue, file_name), join_path(folders.published, file_name)};
}

Result<TrashedPost> ProjectStore::delete_post(const std::string& folder,
                                              const ProjectConfig& config, AppMode workspace,
                                              std::string_view lang, std::string_view file_name,
                                              const Environment& environment) const {
  if (workspace == AppMode::LinkedIn)
    return delete_linkedin_post(folder, lang, file_name, environment);
  // Qualified because the plain name would find this method, which hides the free function.
  return quillmoor::delete_post(folder, lang, file_name, config, environment);
}

// One failure does not end the loop. If the second and third of three posts fail, `paths` holds
// the first and `failed` the error of the second.
ProjectStore::Restored ProjectStore::restore(std::span<const TrashedPost> posts) const {
  Restored restored;
  for (const TrashedPost& post : posts) {
    if (auto path = restore_post(post))
      restored.paths.push_back(std::move(*path));
    else if (!restored.failed)
      restored.failed = std::move(path.error());
  }
  return restored;
}

Done ProjectStore::save_settings(const std::string& folder, const ProjectConfig& config,
                                 const std::optional<ContentPaths>& folders) const {
  return save_project_settings(folder, config, folders);
}

// A folder without site rules gives an empty list, not an error.
std::vector<SiteSection> ProjectStore::blog_sections(const std::string& folder) const {
  const auto rules = site_rules(folder);
  return rules ? rules->sections() : std::vector<SiteSection>{};
}

}  // namespace quillmoor
