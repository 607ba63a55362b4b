#pragma once

// Finding where a site's posts lie when its project file does not say: the layout of a Hugo
// or Jekyll site, or of our own, read from the folder tree.

#include <map>
#include <string>

#include "state/model.h"

namespace quillmoor {

// Guesses each language's queue and published folders from the folder tree, as paths
// relative to `folder` with "/" separators, ending in "/**" where posts lie in subfolders.
// A Hugo or Jekyll site gets the folders its generator's rules name (`SiteRules`): Hugo's
// blog section in each language's content folder, Jekyll's `_drafts` and `_posts` (or
// `_i18n/<lang>/...`). Possibly empty.
std::map<std::string, LangPaths> detect_content_paths(const std::string& folder);

// Whether the first Markdown file listed in `folder` begins with a front matter fence.
bool has_front_matter_posts(const std::string& folder);

}  // namespace quillmoor
