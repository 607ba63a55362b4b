#pragma once

// Finding where a site's posts lie when its project file does not say: the layout of a Hugo
// or Jekyll site, or of our own, read from the folder tree.

#include <map>
#include <string>

#include "state/model.h"

namespace quillmoor {

// Guesses each language's queue and published folders from the folder tree, as paths
// relative to `folder` with "/" separators, ending in "/**" where posts lie in subfolders.
// A Hugo site gets its content section that holds posts (one folder for both lists, drafts
// told by their `draft` field; one folder for both languages in the single-tree form), a
// Jekyll site its `_drafts` and `_posts` (or `_i18n/<lang>/_posts`). Possibly empty.
std::map<std::string, LangPaths> detect_content_paths(const std::string& folder);

// Whether the first Markdown file listed in `folder` begins with a front matter fence.
bool has_front_matter_posts(const std::string& folder);

}  // namespace quillmoor
