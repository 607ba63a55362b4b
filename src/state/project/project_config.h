#pragma once

// The project configuration read from "quillmoor.yaml" in the project folder, and written
// back there. Where each language's posts lie is in content_folders.h.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/model.h"
#include "state/project/content_folders.h"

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
// `publish_command`) replaced by those of `config`, and `content_paths` by `folders` when
// given, every other key and its value kept. `existing` may be empty, or not usable, but
// must be a YAML mapping.
Result<std::string> project_file_with_settings(
    std::string_view existing, const ProjectConfig& config,
    const std::optional<ContentPaths>& folders = std::nullopt);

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
// none) with those of `config`, and its folders with `folders` when given, atomically, keeping
// every other key of the file. Fails with a text for the user when the file cannot be read or is
// not a YAML mapping.
Done save_project_settings(const std::string& folder, const ProjectConfig& config,
                           const std::optional<ContentPaths>& folders = std::nullopt);

}  // namespace quillmoor
