#pragma once

// Writing LinkedIn post files: new posts in the language's LinkedIn queue, marking one as
// posted and deleting a queued one. Errors carry the system's description of the failing
// file operation.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "state/disk/files.h"
#include "state/environment.h"
#include "state/project/post_files.h"

namespace quillmoor {

// Stores a new draft dated `today`, named after the topic's slug (the next free name when
// it is taken). Returns the path of the written file.
Result<std::string> save_linkedin_post(const std::string& folder, std::string_view topic,
                                       std::string_view lang, std::string_view text,
                                       std::string_view today);

// Moves a queued post to the posted folder, marked published and dated `today`. Refuses to
// replace a posted post of the same name, and, with `expected`, to move a post whose file
// no longer matches it.
Done mark_linkedin_posted(const std::string& folder, std::string_view lang,
                          std::string_view file_name, std::string_view today,
                          const std::optional<FileStamp>& expected = std::nullopt);

// Moves a queued post to the trash of `environment`.
Result<TrashedPost> delete_linkedin_post(const std::string& folder, std::string_view lang,
                                         std::string_view file_name,
                                         const Environment& environment);

}  // namespace quillmoor
