#pragma once

// Reading post files: front matter, single posts, the sorted lists of a folder and the
// eight lists of a project. Lenient: nothing here fails; a file that cannot be read as
// UTF-8 text is left out of its list and missing values get their defaults.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/model.h"

namespace quillmoor {

// (front matter, body). The front matter lies between an opening "---" at the very start
// and the next "\n---"; the body follows that fence without its leading newlines. Without
// both fences the front matter is empty and the body is the whole text.
std::pair<std::string, std::string> split_front_matter(std::string_view text);

// The value of the first front matter line that starts with `key` and a colon, trimmed of
// white space and then of surrounding double quotes.
std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key);

// The social teasers held by the text of a sidecar, or nothing when it is not a JSON
// object with the string members "linkedin" and "twitter".
std::optional<SocialPosts> parse_social_sidecar(std::string_view json);

std::optional<Post> read_post(const std::string& path);
// Blog posts of a folder in ascending byte order of their file names.
std::vector<Post> list_posts(const std::string& folder);

std::optional<LinkedInPost> read_linkedin_post(const std::string& path);
// LinkedIn posts of a folder, newest date first; equal dates keep the listing order.
std::vector<LinkedInPost> list_linkedin_posts(const std::string& folder);

// The project file (`load_project_config`) and the eight lists of the project in `folder`.
ProjectPosts load_project(const std::string& folder);

}  // namespace quillmoor
