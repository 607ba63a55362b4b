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
// relative to `folder` with "/" separators. Possibly empty.
std::map<std::string, LangPaths> detect_content_paths(const std::string& folder);

// Whether the first Markdown file listed in `folder` begins with a front matter fence.
bool has_front_matter_posts(const std::string& folder);

// Where one language's posts of one kind lie, as full paths: queued posts, and published
// (or posted) ones.
struct PostFolders {
  std::string queue;
  std::string published;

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

// Which list shows the blog posts read from `post_folder`: its language and whether it is
// the queue. Nothing for a folder outside the layout of the project in `folder`.
struct BlogSection {
  std::string lang;
  bool queued = false;

  bool operator==(const BlogSection&) const = default;
};
std::optional<BlogSection> blog_section_of(const ProjectConfig& config, const std::string& folder,
                                           const std::string& post_folder);

// The folders of a language's LinkedIn posts.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang);

}  // namespace quillmoor
