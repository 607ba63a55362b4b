#pragma once

// The project configuration read from "quillmoor.yaml" in the project folder, and where each
// language's folders lie.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/model.h"

namespace quillmoor {

// The configuration used when a project has no usable project file.
ProjectConfig default_project_config();

// Why a project file cannot be used, as the end of a sentence ("it has no system_prompt",
// "site_url is not a text"), and its `content_paths` when those are well formed.
struct ProjectFileProblem {
  std::string reason;
  std::optional<ContentPaths> content_paths;

  bool operator==(const ProjectFileProblem&) const = default;
};

// Reads the text of a project file: a YAML mapping holding every required key with the
// right type, or the first reason it is not.
std::expected<ProjectConfig, ProjectFileProblem> read_project_file(std::string_view yaml);

// `read_project_file` without the reason.
std::optional<ProjectConfig> parse_project_config(std::string_view yaml);

// The text of a project file with the user's settings (every key but `content_paths` and
// `publish_command`) replaced by those of `config`, every other key and its value kept.
// `existing` may be empty, or not usable, but must be a YAML mapping.
Result<std::string> project_file_with_settings(std::string_view existing,
                                               const ProjectConfig& config);

// The YAML text written for a configuration: all seven keys in their fixed order, then
// `publish_command` when it is set.
std::string project_config_yaml(const ProjectConfig& config);

// The configuration of a project and what loading it did with its project file.
struct LoadedProjectConfig {
  ProjectConfig config;
  ProjectFileReport report;
};

// The project file of `folder` as reading it found it, and the text it should be given.
struct ProjectFileRead {
  ProjectConfig config;
  // What opening the project tells the user, as it will be once `new_text` is written.
  ProjectFileReport report;
  // The file to write: a new one, or the existing one completed with the detected layout.
  std::optional<std::string> new_text;
  // `new_text` creates the file: when it cannot be written, there is nothing to tell.
  bool creates = false;
};

// Reads the project file of `folder`, falling back to the defaults; a file that exists but
// cannot be used still gives its well-formed `content_paths`. When there is no file, one is
// due for a site generator's folder, from the generator's configuration
// (`read_site_facts`). When the configuration does not say where posts live, the layout is
// detected and, if one is found, is due to be written back (or into the new file), unless
// the file exists but could not be used: that file is never replaced. Writes nothing (the
// project store does, as it opens the project) and never fails.
ProjectFileRead read_project_config(const std::string& folder);

// The configuration `read_project_config` gives.
ProjectConfig load_project_config(const std::string& folder);

// The full path of the project file of `folder`.
std::string project_file_path(const std::string& folder);

// Replaces the user's settings in the project file of `folder` (creating it when there is
// none) with those of `config`, atomically, keeping every other key of the file. Fails with
// a text for the user when the file cannot be read or is not a YAML mapping.
Done save_project_settings(const std::string& folder, const ProjectConfig& config);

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

// The name of the project file in a project folder.
inline constexpr std::string_view kProjectFileName = "quillmoor.yaml";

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

// The folders of a language's LinkedIn posts.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang);

}  // namespace quillmoor
