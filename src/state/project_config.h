#pragma once

// The project configuration read from "quillmoor.yaml" in the project folder, and where each
// language's folders lie.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "state/model.h"

namespace quillmoor {

// The configuration used when a project has no usable project file.
ProjectConfig default_project_config();

// Parses the text of a project file. Nothing when it is not a YAML mapping holding every
// required key with the right type.
std::optional<ProjectConfig> parse_project_config(std::string_view yaml);

// The YAML text written for a configuration: all seven keys in their fixed order, then
// `publish_command` when it is set.
std::string project_config_yaml(const ProjectConfig& config);

// Reads the project file of `folder`, falling back to the defaults. When the file does not
// say where posts live, the layout is detected and, if one is found, written back, unless
// the file exists but could not be used. Never fails.
ProjectConfig load_project_config(const std::string& folder);

// Guesses each language's queue and published folders from the folder tree, as paths
// relative to `folder` with "/" separators, ending in "/**" where posts lie in subfolders.
// A Hugo site gets its content section that holds posts (one folder for both lists, drafts
// told by their `draft` field; one folder for both languages in the single-tree form), a
// Jekyll site its `_drafts` and `_posts` (or `_i18n/<lang>/_posts`). Possibly empty.
std::map<std::string, LangPaths> detect_content_paths(const std::string& folder);

// Whether the first Markdown file listed in `folder` begins with a front matter fence.
bool has_front_matter_posts(const std::string& folder);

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

// Why a content folder named in the project file may not be used: an absolute path, a
// ".." step, or a link whose target lies outside the project folder. Nothing when it may.
std::optional<std::string> content_folder_problem(const std::string& folder,
                                                  std::string_view relative);

// The folders of a language's blog posts. The project file's folders are used only when
// both may be (`content_folder_problem`); otherwise the default layout is, and the log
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

// What an empty blog list says: where its posts were looked for, relative to the project,
// and how to name other folders.
std::string empty_list_note(const ProjectConfig& config, const std::string& folder,
                            std::string_view lang);

// The folders of a language's LinkedIn posts.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang);

}  // namespace quillmoor
