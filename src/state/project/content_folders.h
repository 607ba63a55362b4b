#pragma once

// Where a project's posts lie: each language's queue and published folders, as the project
// file names them (when they may be used) or the default layout, and which list a folder
// holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/model.h"

namespace quillmoor {

// The name of the project file in a project folder.
inline constexpr std::string_view kProjectFileName = "quillmoor.yaml";

// Where one language's posts of one kind lie, as full paths: queued posts, and published
// (or posted) ones.
struct PostFolders {
  std::string queue;
  std::string published;
  // The project file's path ends in "/**": posts are also read from subfolders.
  bool queue_subfolders = false;
  bool published_subfolders = false;

  bool operator==(const PostFolders&) const = default;
};

// Whether a content folder named in the project file may be used; the reason it may not
// when it is an absolute path, has a ".." step, or is a link whose target lies outside the
// project folder.
Done check_content_folder(const std::string& folder, std::string_view relative);

// The folders of a language's blog posts. The project file's folders are used only when
// both may be (`check_content_folder`); otherwise the default layout is, and the log
// says why.
PostFolders lang_paths(const ProjectConfig& config, const std::string& folder,
                       std::string_view lang);

// Which list shows `post`, by the folder it was read from: its language and whether it is
// the queue. Where one folder holds both lists, the post's `draft` field says which, and
// where the languages share folders, the language part of its name. Nothing for a folder
// outside the layout of the project in `folder`.
struct BlogSection {
  std::string lang;
  bool queued = false;

  bool operator==(const BlogSection&) const = default;
};
std::optional<BlogSection> blog_section_of(const ProjectConfig& config, const std::string& folder,
                                           const Post& post);

// Whether the French and English posts share one published folder, told apart by the
// language part of their names (`post.fr.md`, `post.en.md`).
bool languages_share_folders(const ProjectConfig& config);

// The folders of a language's blog posts as `lang_paths` uses them, relative to the project
// and without the "/**" that takes in subfolders.
LangPaths relative_lang_paths(const ProjectConfig& config, const std::string& folder,
                              std::string_view lang);

// What the log says about the project file's folders that are not used (one line per
// language whose folders lie outside the project, say); nothing when all are.
std::vector<std::string> content_folder_warnings(const ProjectConfig& config,
                                                 const std::string& folder);

// One folder of a project's lists, as full paths. Where the queue and the published posts
// share a folder (a Hugo section), both lists name it.
struct ContentFolder {
  ListKey key;
  std::string path;
  // Posts are also read from its subfolders.
  bool subfolders = false;

  bool operator==(const ContentFolder&) const = default;
};

// Every folder of the project in `folder` that a list is read from: each language's blog
// queue and published folders, then its LinkedIn ones. The one place that says where a
// project's posts lie, for the lists, the folder watch, the cache and the leftovers.
std::vector<ContentFolder> content_folders(const ProjectConfig& config, const std::string& folder);

// The most folders a project's watch takes in: the folders of its lists, then the
// subfolders of those whose posts are read from subfolders too, breadth first, down to the
// depth posts are read from (`kMaxPostFolderDepth`).
inline constexpr size_t kMaxWatchedFolders = 2000;

// The folders to watch for changes of the project's lists, each once: every folder of
// `content_folders`, and of one whose posts are also read from subfolders, each subfolder
// that exists now (hidden ones left out), within kMaxWatchedFolders.
std::vector<std::string> watched_folders(const ProjectConfig& config, const std::string& folder);

// The folders of a language's LinkedIn posts.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang);

// The folders of the lists of `lang` in `workspace` (every list's, for an empty `lang`) that
// are not read because they lead outside the project in `folder` once their links are
// resolved (or into /proc, /sys or /dev), relative to the project, each once. The readers and
// writers refuse such a folder on their own; this says which ones, for the log and the window.
std::vector<std::string> folders_outside_project(const ProjectConfig& config,
                                                 const std::string& folder, AppMode workspace,
                                                 std::string_view lang);

}  // namespace quillmoor
