#pragma once

// Writing blog post files: new posts with their front matter, their social sidecars,
// publishing a queued post and deleting one. Errors carry the system's description of the
// failing file operation.

#include <string>
#include <string_view>

#include "core/error.h"
#include "state/model.h"

namespace quillmoor {

// Stores a new draft dated `today` in the language's queue folder, named after the title's
// slug (the next free name when it is taken). Returns the path of the written file.
Result<std::string> save_generated_post(const std::string& folder, std::string_view title,
                                        std::string_view description, std::string_view lang,
                                        std::string_view body, const ProjectConfig& config,
                                        std::string_view today);

// Writes the teasers to the post's sidecar ("x.md" -> "x.social.json"), replacing it.
Done save_social_posts(const std::string& post_path, const SocialPosts& posts);

// Moves a queued post to the published folder, marked published and dated `today`, and takes
// its sidecar along. Refuses to replace a published post of the same name. The caller runs
// the site's data script afterwards.
Done publish_post(const std::string& folder, std::string_view lang, std::string_view file_name,
                  const ProjectConfig& config, std::string_view today);

// Removes a queued post and its sidecar, if any.
Done delete_post(const std::string& folder, std::string_view lang, std::string_view file_name,
                 const ProjectConfig& config);

}  // namespace quillmoor
