#include "state/project/project_store.h"

#include <fmt/format.h>
#include <malloc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/list_cache.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/shown_lists.h"
#include "state/project/site_script.h"
#include "state/site/post_names.h"

namespace quillmoor {

ProjectStore::ProjectStore(std::string cache_folder) : m_cache_folder(std::move(cache_folder)) {}

ProjectStore::~ProjectStore() {
  if (m_prefetched.valid()) m_prefetched.wait();
}

void ProjectStore::prefetch(std::string folder) {
  const std::lock_guard lock(m_mutex);
  m_prefetched = std::async(std::launch::async, [this, folder] {
    FirstLists lists = first(folder);
    // The language pairs as well, which the first screen shows.
    (void)pairs_of(lists.posts);
    // What the read left free in this thread's heap goes back to the system rather than
    // staying with the process for good.
    malloc_trim(0);
    return lists;
  });
  m_prefetched_folder = std::move(folder);
}

std::future<ProjectStore::FirstLists> ProjectStore::take_prefetched(const std::string& folder) {
  const std::lock_guard lock(m_mutex);
  if (m_prefetched.valid() && m_prefetched_folder == folder) return std::move(m_prefetched);
  return {};
}

ProjectStore::FirstLists ProjectStore::open_first(const std::string& folder) {
  if (auto prefetched = take_prefetched(folder); prefetched.valid()) return prefetched.get();
  return first(folder);
}

ProjectPosts ProjectStore::open(const std::string& folder) {
  if (auto prefetched = take_prefetched(folder); prefetched.valid()) {
    FirstLists lists = prefetched.get();
    if (lists.checked) return std::move(lists.posts);
  }
  return read(folder);
}

ProjectStore::FirstLists ProjectStore::first(const std::string& folder) {
  const std::uint64_t generation = list_cache_generation(m_cache_folder, folder);
  if (generation == 0) return {.posts = read(folder), .checked = true};
  LoadedProjectConfig loaded = open_project_file(folder);
  ProjectPosts posts{.config = std::move(loaded.config), .project_file = std::move(loaded.report)};
  if (read_shown_lists(m_cache_folder, folder, generation, posts))
    return {.posts = std::move(posts), .checked = false};
  return {.posts = read_lists(folder, std::move(posts)), .checked = true};
}

std::optional<std::vector<std::string>> ProjectStore::changed_files(const std::string& folder,
                                                                    const ProjectConfig& config,
                                                                    std::stop_token stop) const {
  const std::vector<ContentFolder> folders = content_folders(config, folder);
  if (languages_share_folders(config)) return std::nullopt;
  for (const ContentFolder& where : folders) {
    if (where.subfolders) return std::nullopt;
    for (const ContentFolder& other : folders)
      if (&other != &where && other.path == where.path) return std::nullopt;
  }
  const auto cache = RememberedKeys::read(m_cache_folder, folder, stop);
  if (!cache) return std::nullopt;
  // The files of one folder that differ from what the cache remembers, or nothing when
  // stopped.
  const auto changed_in = [&](const std::string& path) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> changed;
    const auto dir = Directory::open(path);
    std::vector<std::string> names = dir ? dir->names() : std::vector<std::string>{};
    for (const std::string& name : names) {
      if (stop.stop_requested()) return std::nullopt;
      if (file_extension(name) != "md" || is_section_page(name)) continue;
      const std::string file = join_path(path, name);
      const auto key = dir->regular_file_key(name.c_str());
      if (key ? !cache->holds(file, *key) : cache->remembers(file)) changed.push_back(file);
    }
    std::ranges::sort(names);
    for (std::string& file : cache->remembered_in(path))
      if (!std::ranges::binary_search(names, path_file_name(file)))
        changed.push_back(std::move(file));
    return changed;
  };
  std::vector<std::future<std::optional<std::vector<std::string>>>> each;
  for (const ContentFolder& where : folders)
    each.push_back(std::async(std::launch::async, changed_in, where.path));
  std::vector<std::string> changed;
  bool stopped = false;
  for (auto& found : each) {
    auto files = found.get();
    if (!files) stopped = true;
    if (files) changed.insert(changed.end(), files->begin(), files->end());
  }
  // What the check left free in the heaps of its threads goes back to the system.
  malloc_trim(0);
  if (stopped) return std::nullopt;
  return changed;
}

LoadedProjectConfig ProjectStore::open_project_file(const std::string& folder) {
  ProjectFileRead read = read_project_config(folder);
  if (read.new_text) {
    const Done written = write_file_atomic(project_file_path(folder), *read.new_text);
    if (!written)
      spdlog::warn("Could not write {}: {}", project_file_path(folder), written.error().text);
    // Nothing was created: there is nothing to tell.
    if (!written && read.creates) read.report = {};
  }
  warn_once(content_folder_warnings(read.config, folder));
  return {std::move(read.config), std::move(read.report)};
}

ProjectPosts ProjectStore::read(const std::string& folder) {
  LoadedProjectConfig loaded = open_project_file(folder);
  return read_lists(folder,
                    {.config = std::move(loaded.config), .project_file = std::move(loaded.report)});
}

ProjectPosts ProjectStore::read_lists(const std::string& folder, ProjectPosts posts) {
  remove_stale_post_temporaries(folder, posts.config);
  ListCache cache(m_cache_folder, folder);
  read_project_lists(posts, folder, &cache);
  cache.save();
  save_shown_lists(m_cache_folder, folder, cache.generation(), posts);
  return posts;
}

void ProjectStore::warn_once(const std::vector<std::string>& warnings) {
  const std::lock_guard lock(m_mutex);
  for (const std::string& warning : warnings)
    if (m_warned.insert(warning).second) spdlog::warn("{}", warning);
}

bool ProjectStore::follow(ProjectPosts& posts, const std::string& folder,
                          std::span<const std::string> paths) const {
  return update_listed_posts(posts, folder, paths);
}

bool ProjectStore::can_follow(const ProjectPosts& posts, const std::string& folder,
                              std::span<const std::string> paths) const {
  return lists_can_follow(posts, folder, paths);
}

Result<std::string> ProjectStore::save_post(const Post& post, std::string_view text,
                                            const std::optional<FileStamp>& unchanged) const {
  if (post.folder.empty()) return fail("the post's file is not known");
  std::string path = join_path(post.folder, post.name_on_disk());
  if (unchanged && changed_since(path, *unchanged)) return std::unexpected(file_changed_error());
  if (Done written = overwrite_file(path, text); !written)
    return std::unexpected(std::move(written.error()));
  return path;
}

Result<Published> ProjectStore::publish(const std::string& folder, const ProjectConfig& config,
                                        std::string_view lang, std::string_view file_name,
                                        const LocalTime& now,
                                        const std::optional<FileStamp>& unchanged) const {
  Published done;
  done.source = join_path(lang_paths(config, folder, lang).queue, file_name);
  if (Done published = publish_post(folder, lang, file_name, config, now, unchanged); !published)
    return std::unexpected(std::move(published.error()));
  done.destination = published_path(folder, lang, file_name, config, now.date);
  done.command = after_publish_command(config, folder);
  return done;
}

Result<std::vector<std::string>> ProjectStore::mark_posted(
    const std::string& folder, std::string_view lang, std::string_view file_name,
    std::string_view today, const std::optional<FileStamp>& unchanged) const {
  const PostFolders folders = linkedin_dirs(folder, lang);
  if (Done marked = mark_linkedin_posted(folder, lang, file_name, today, unchanged); !marked)
    return std::unexpected(std::move(marked.error()));
  return std::vector{join_path(folders.queue, file_name), join_path(folders.published, file_name)};
}

Result<TrashedPost> ProjectStore::delete_post(const std::string& folder,
                                              const ProjectConfig& config, AppMode workspace,
                                              std::string_view lang, std::string_view file_name,
                                              const Environment& environment) const {
  if (workspace == AppMode::LinkedIn)
    return delete_linkedin_post(folder, lang, file_name, environment);
  return quillmoor::delete_post(folder, lang, file_name, config, environment);
}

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

Done ProjectStore::save_settings(const std::string& folder, const ProjectConfig& config) const {
  return save_project_settings(folder, config);
}

}  // namespace quillmoor
