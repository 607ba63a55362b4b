#pragma once

// Steps shared by the writers of blog posts and LinkedIn posts.

#include <string>
#include <string_view>

#include "core/error.h"

namespace quillmoor {

// Refuses anything but a plain file name, so that no operation reaches outside its folder.
Done check_file_name(std::string_view file_name);

enum class SidecarRule { Ignore, NameTaken };

// Creates a new post file in `folder` named after `slug` ("untitled" when empty). A name
// already in use gets the next free one (slug-2.md, slug-3.md, ...); with
// `SidecarRule::NameTaken` a leftover sidecar also keeps its name from being reused, so a
// new post never inherits old teasers. Never replaces a file. Returns the path written.
Result<std::string> create_post_file(const std::string& folder, std::string_view slug,
                                     std::string_view content, SidecarRule rule);

// The text of a post once published: every draft status made published, and every copy of
// its first date line replaced by today's date.
std::string published_text(std::string_view text, std::string_view today);

// Writes the published form of `source`, dated `today`, to `destination` and removes
// `source`. Fails without touching anything when `destination` exists; `exists_text` is
// the message then.
Done move_to_published(const std::string& source, const std::string& destination,
                       std::string_view exists_text, std::string_view today);

}  // namespace quillmoor
