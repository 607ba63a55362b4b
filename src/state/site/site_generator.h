#pragma once

// Which static-site generator a project folder is laid out for, told by its configuration
// file. Hugo and Jekyll sites keep their posts, drafts and images in their own places, and
// publishing a post means something different for each.

#include <optional>
#include <string>

#include "state/model.h"

namespace quillmoor {

struct SiteKind {
  SiteGenerator generator = SiteGenerator::None;
  // The generator's configuration file or folder, as a full path; empty for `None`.
  std::string config;
  // The site's folder.
  std::string folder;

  bool operator==(const SiteKind&) const = default;
};

// Hugo when `folder` holds hugo.toml|yaml|yml|json, config.toml|yaml|yml|json or
// config/_default/;
// Jekyll when it holds _config.yml or _config.yaml; otherwise `None`.
SiteKind detect_site_generator(const std::string& folder);

}  // namespace quillmoor
