/*
 * Finds where each language's queue and published posts lie, as paths relative to the site folder.
 * Rules that site_rules returns for the folder win outright. Without them the tree is read: first
 * the language folders under content/, then, if none of those fits, one folder of posts at the
 * top.
 */
#include "state/site/layout_detection.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "state/disk/files.h"
#include "state/site/post_names.h"
#include "state/site/site_rules.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

constexpr std::array kQueueCandidates{"queue", "draft", "drafts"};
// The order is the priority: a language folder whose blog and posts both hold posts gets blog.
constexpr std::array kPublishedCandidates{"blog", "published", "posts"};
constexpr std::array kFlatCandidates{"posts", "_posts", "blog", "articles"};

bool usable_language(std::string_view name) {
  return name.size() == 2 || name.size() == 3;
}

// The first candidate folder inside `base` that is a directory and, when asked, holds posts
// with front matter.
std::optional<std::string_view> first_candidate(const std::string& base,
                                                std::span<const char* const> candidates,
                                                bool needs_posts) {
  for (std::string_view candidate : candidates) {
    const std::string path = join_path(base, candidate);
    if (is_directory(path) && (!needs_posts || has_front_matter_posts(path))) return candidate;
  }
  return std::nullopt;
}

std::map<std::string, LangPaths> detect_own_layout(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string content = join_path(folder, "content");
  if (auto dir = Directory::open(content)) {
    for (const std::string& raw_name : dir->names()) {
      const std::string lang_folder = join_path(content, raw_name);
      if (!is_directory(lang_folder)) continue;
      // The disk is asked with the raw name; the result carries the valid UTF-8 one.
      const std::string name = to_valid_utf8(raw_name);
      if (!usable_language(name)) continue;
      // A queue counts by existing, so an empty one is found, while a published folder must hold
      // posts.
      const auto queue = first_candidate(lang_folder, kQueueCandidates, false);
      const auto published = first_candidate(lang_folder, kPublishedCandidates, true);
      if (!queue && !published) continue;
      const std::string prefix = "content/" + name + "/";
      // One of the two is enough. With only drafts in content/en, this gives content/en/drafts and
      // content/en/blog, though the latter was not found.
      found[name] = LangPaths{prefix + std::string(queue.value_or("queue")),
                              prefix + std::string(published.value_or("blog"))};
    }
  }
  if (!found.empty()) return found;
  // A flat layout names no language, so its posts go under "fr", with "queue" assumed unchecked.
  if (const auto flat = first_candidate(folder, kFlatCandidates, true))
    found["fr"] = LangPaths{"queue", std::string(*flat)};
  return found;
}

}  // namespace

std::map<std::string, LangPaths> detect_content_paths(const std::string& folder) {
  if (const auto rules = site_rules(folder)) return rules->content_paths();
  return detect_own_layout(folder);
}

bool has_front_matter_posts(const std::string& folder) {
  const auto dir = Directory::open(folder);
  if (!dir) return false;
  // The first Markdown file listed settles the answer; later ones are not tried.
  for (const std::string& name : dir->names()) {
    if (file_extension(name) != "md") continue;
    // A device behind a link is not read.
    if (!dir->regular_file_size(name.c_str())) return false;
    const auto text = dir->read_text(name.c_str());
    return text && text->starts_with("---");
  }
  return false;
}

}  // namespace quillmoor
