/*
 * Decides which folders hold a project's posts and which of them to watch. `used_lang_paths` makes
 * the central choice, the project file's folders or the default layout, and the blog lookups build
 * on it, so that they agree. `content_folders` lists the result for all listed languages together
 * with the LinkedIn folders, and the warnings and the watch list walk that list. No state is kept:
 * the disk is looked at again on each call, so an answer can change when a link or folder does.
 */
#include "state/project/content_folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "state/disk/files.h"
#include "state/site/post_names.h"

namespace quillmoor {

namespace {

constexpr std::string_view kProjectFile = kProjectFileName;

// A content path without its "/**", and whether it had one.
std::pair<std::string_view, bool> content_tree(std::string_view relative) {
  if (relative.ends_with(kSubfolders)) {
    relative.remove_suffix(kSubfolders.size());
    return {relative, true};
  }
  return {relative, false};
}

// Whether the project file's folders of `lang` may be used; fine when it names none.
Done check_lang_paths(const ProjectConfig& config, const std::string& folder,
                      std::string_view lang) {
  if (!config.content_paths) return {};
  const auto& langs = config.content_paths->langs;
  const auto it = langs.find(std::string(lang));
  if (it == langs.end()) return {};
  // One refused folder is enough to refuse the language's pair; the queue is tested first, so its
  // error is the one reported when both fail.
  if (Done queue = check_content_folder(folder, content_tree(it->second.queue).first); !queue)
    return queue;
  return check_content_folder(folder, content_tree(it->second.blog).first);
}

// The language's folders relative to the project, as the project file gives them when it
// may be used, otherwise the default layout.
LangPaths used_lang_paths(const ProjectConfig& config, const std::string& folder,
                          std::string_view lang) {
  // The check also passes when the project file does not name the language, hence the second
  // lookup before the entry is used.
  if (config.content_paths && check_lang_paths(config, folder, lang))
    if (const auto it = config.content_paths->langs.find(std::string(lang));
        it != config.content_paths->langs.end())
      return it->second;
  // For "en" this gives "content/en/queue" and "content/en/blog", neither with subfolders.
  const std::string base = fmt::format("content/{}/", lang);
  return {base + "queue", base + "blog"};
}

}  // namespace

std::vector<std::string> content_folder_warnings(const ProjectConfig& config,
                                                 const std::string& folder) {
  std::vector<std::string> warnings;
  // This loop reports folders of the project file that were refused. The next one tests the
  // folders in use instead, which may be the default ones, and the LinkedIn ones, which the
  // project file does not set.
  for (const char* lang : kListLanguages)
    if (const Done usable = check_lang_paths(config, folder, lang); !usable)
      warnings.push_back(fmt::format(
          "The content folders of \"{}\" in {} are not used, and the default layout is: {}", lang,
          kProjectFile, usable.error().text));
  for (const AppMode workspace : {AppMode::Blog, AppMode::LinkedIn})
    for (const std::string& outside : folders_outside_project(config, folder, workspace, ""))
      warnings.push_back(
          fmt::format("{} is not read: it leads outside the project folder", outside));
  return warnings;
}

// An empty `lang` stands for all languages. The paths come back relative to the project, each
// listed once.
std::vector<std::string> folders_outside_project(const ProjectConfig& config,
                                                 const std::string& folder, AppMode workspace,
                                                 std::string_view lang) {
  std::vector<std::string> outside;
  const FolderBounds within(folder);
  for (const ContentFolder& where : content_folders(config, folder)) {
    if (where.key.workspace != workspace || (!lang.empty() && where.key.lang != lang)) continue;
    std::string_view relative = where.path;
    // Cuts the project folder and the slashes after it: "/home/blog/content/en/queue" in
    // "/home/blog" becomes "content/en/queue".
    if (relative.starts_with(folder)) relative.remove_prefix(folder.size());
    while (relative.starts_with('/')) relative.remove_prefix(1);
    // Folders shared by two sections or languages come up more than once; the list is searched
    // first, which spares a second look at the disk for one already reported.
    if (std::ranges::find(outside, relative) == outside.end() && !within.holds(where.path))
      outside.emplace_back(relative);
  }
  return outside;
}

// Each language adds four entries in a fixed order: blog queue, blog published, LinkedIn queue,
// LinkedIn published. Shared folders are not merged here, so callers that need each path once must
// drop the duplicates.
std::vector<ContentFolder> content_folders(const ProjectConfig& config, const std::string& folder) {
  std::vector<ContentFolder> folders;
  for (const char* lang : kListLanguages) {
    const PostFolders blog = lang_paths(config, folder, lang);
    const PostFolders linkedin = linkedin_dirs(folder, lang);
    folders.push_back({{AppMode::Blog, lang, Section::Queue}, blog.queue, blog.queue_subfolders});
    folders.push_back(
        {{AppMode::Blog, lang, Section::Published}, blog.published, blog.published_subfolders});
    folders.push_back({{AppMode::LinkedIn, lang, Section::Queue}, linkedin.queue, false});
    folders.push_back({{AppMode::LinkedIn, lang, Section::Published}, linkedin.published, false});
  }
  return folders;
}

Done check_content_folder(const std::string& folder, std::string_view relative) {
  if (relative.starts_with('/')) return fail(fmt::format("{} is an absolute path", relative));
  // Compares whole path parts, so "posts/../x" is refused while "posts/..x" passes. At the last
  // part `slash` is npos, and `substr` then takes all that is left.
  for (std::string_view rest = relative; !rest.empty();) {
    const size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..")
      return fail(fmt::format("{} leads out of the folder", relative));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // A link may lead elsewhere: the real place of the folder, or of its nearest existing
  // ancestor when it is still to be made, must lie in the project.
  const auto root = real_location(folder);
  if (!root) return {};
  // Joined to the resolved root, not to `folder`, so that both sides of the comparison are real
  // paths. A project that is itself opened through a link is then not mistaken for one whose
  // folders lead outside.
  const auto real = real_location(join_path(*root, relative));
  if (real && !is_within(*real, *root))
    return fail(fmt::format("{} is a link to {}, outside the project", relative, *real));
  return {};
}

PostFolders lang_paths(const ProjectConfig& config, const std::string& folder,
                       std::string_view lang) {
  // Kept in a local because the views taken from it by `content_tree` are still read in the return
  // statement.
  const LangPaths used = used_lang_paths(config, folder, lang);
  const auto [queue, queue_subfolders] = content_tree(used.queue);
  const auto [published, published_subfolders] = content_tree(used.blog);
  return {.queue = join_path(folder, queue),
          .published = join_path(folder, published),
          .queue_subfolders = queue_subfolders,
          .published_subfolders = published_subfolders};
}

// Only folders named by the project file can be shared: the default layout has the language in its
// path.
bool languages_share_folders(const ProjectConfig& config) {
  if (!config.content_paths) return false;
  const auto& langs = config.content_paths->langs;
  const auto fr = langs.find("fr");
  const auto en = langs.find("en");
  return fr != langs.end() && en != langs.end() && fr->second.blog == en->second.blog;
}

LangPaths relative_lang_paths(const ProjectConfig& config, const std::string& folder,
                              std::string_view lang) {
  const LangPaths used = used_lang_paths(config, folder, lang);
  // Copied into strings, since the views would point into `used`, which ends with this function.
  return {std::string(content_tree(used.queue).first), std::string(content_tree(used.blog).first)};
}

std::optional<BlogSection> blog_section_of(const ProjectConfig& config, const std::string& folder,
                                           const Post& post) {
  const bool shared_languages = languages_share_folders(config);
  for (const char* lang : {"fr", "en"}) {
    // In shared folders the path cannot tell the language, so the file name has to.
    if (shared_languages && !is_of_language(post.file_name, lang)) continue;
    const PostFolders folders = lang_paths(config, folder, lang);
    // Must come before the plain queue test: with one folder for both sections that test would
    // count each post as queued, published ones too. Here the draft flag decides.
    if (post.folder == folders.queue && folders.queue == folders.published)
      return BlogSection{.lang = lang, .queued = post.draft};
    if (post.folder == folders.queue) return BlogSection{.lang = lang, .queued = true};
    if (post.folder == folders.published) return BlogSection{.lang = lang, .queued = false};
  }
  return std::nullopt;
}

std::vector<std::string> watched_folders(const ProjectConfig& config, const std::string& folder) {
  if (folder.empty()) return {};
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, int>> trees;
  // Tells whether the path was new, so that a folder shared by sections or languages is listed,
  // and its tree walked, once.
  const auto add = [&](std::string path) {
    if (std::ranges::find(folders, path) != folders.end()) return false;
    folders.push_back(std::move(path));
    return true;
  };
  // The content folders themselves all go in, whatever the bound; it limits only the subfolders
  // found below.
  for (ContentFolder& where : content_folders(config, folder))
    if (add(where.path) && where.subfolders) trees.emplace_back(folders.back(), 0);
  // Breadth first, so that a large tree keeps its upper folders within the bound.
  for (size_t next = 0; next < trees.size() && folders.size() < kMaxWatchedFolders; ++next) {
    // A copy, not a reference: the loop below appends to `trees`, which may move its elements.
    const auto [tree, depth] = trees[next];
    // The content folders have depth 0. A folder at the greatest depth is still listed, but not
    // searched for more.
    if (depth >= kMaxPostFolderDepth) continue;
    const auto dir = Directory::open(tree);
    if (!dir) continue;
    std::vector<std::string> names = dir->names();
    // Sorted so that the same subfolders are kept each time when the bound cuts the list short.
    std::ranges::sort(names);
    for (const std::string& name : names) {
      // Hidden names are skipped, and opening the entry as a folder is what tells a folder from a
      // file.
      if (name.starts_with('.') || !dir->open_folder(name.c_str())) continue;
      // Tested again for each name, since a single folder with many children could pass the bound
      // before the outer loop looks.
      if (folders.size() >= kMaxWatchedFolders) break;
      if (add(join_path(tree, name))) trees.emplace_back(folders.back(), depth + 1);
    }
  }
  return folders;
}

// For "en" these are "content/en/linkedin/queue" and "content/en/linkedin/published" below the
// project. No project configuration is taken, so this layout is fixed.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang) {
  const std::string base = join_path(join_path(join_path(folder, "content"), lang), "linkedin");
  return {join_path(base, "queue"), join_path(base, "published")};
}

}  // namespace quillmoor
