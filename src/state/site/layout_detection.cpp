/*
 * Guesses where a site's posts lie by looking at its folders on disk. The detected generator picks
 * one of three detectors, and each returns a map from language to a queue path and a published
 * path, empty when nothing fits. Each detector tries folders per language first and falls back to
 * a single tree when those gave nothing. Hugo sections are chosen by counting posts, while the
 * site's own layout goes through fixed lists of folder names.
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
#include "state/site/site_generator.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

// The order in these lists is the priority: a folder holding both `queue` and `drafts` gets
// `queue`.
constexpr std::array kQueueCandidates{"queue", "draft", "drafts"};
constexpr std::array kPublishedCandidates{"blog", "published", "posts"};
constexpr std::array kFlatCandidates{"posts", "_posts", "blog", "articles"};

// Checks the length alone, so `img` passes as well as `fr`, and `pt-br` does not. Callers
// therefore look for posts or known folders inside before they accept a language.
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
    // A directory without the wanted posts does not end the search; the next candidate is tried.
    if (is_directory(path) && (!needs_posts || has_front_matter_posts(path))) return candidate;
  }
  return std::nullopt;
}

// How many posts a content section holds, its subfolders included, and whether any of
// their names has a language part.
struct SectionCount {
  size_t posts = 0;
  bool languages = false;
};

// Adds to the same `count` through the whole recursion. The section itself is depth 1, so the
// deepest folder read is at kMaxPostFolderDepth. A folder whose own name ends in `.md` is taken
// for a post name and not entered.
void count_posts(const Directory& dir, int depth, SectionCount& count) {
  for (const std::string& name : dir.names()) {
    if (file_extension(name) == "md") {
      if (is_section_page(name) || !dir.regular_file_size(name.c_str())) continue;
      ++count.posts;
      count.languages = count.languages || !language_part(name).empty();
    } else if (depth < kMaxPostFolderDepth) {
      if (auto sub = dir.open_folder(name.c_str())) count_posts(*sub, depth + 1, count);
    }
  }
}

// The subfolder of `base` holding the most posts (the first by name on a tie), never one
// holding none: in Hugo a section may hold nothing but its `_index.md`.
std::optional<std::pair<std::string, SectionCount>> posts_section(const std::string& base) {
  const auto dir = Directory::open(base);
  if (!dir) return std::nullopt;
  std::vector<std::string> names = dir->names();
  // Sorting settles ties together with the strict `>` below: with 4 posts each in `blog` and
  // `notes`, `blog` comes first and `notes` cannot replace it.
  std::sort(names.begin(), names.end());
  std::optional<std::pair<std::string, SectionCount>> best;
  for (const std::string& name : names) {
    const auto sub = dir->open_folder(name.c_str());
    if (!sub) continue;
    SectionCount count;
    count_posts(*sub, 1, count);
    if (count.posts > 0 && (!best || count.posts > best->second.posts))
      best.emplace(to_valid_utf8(name), count);
  }
  return best;
}

// The language folders directly inside `base` (`fr`, `en`, ...), by name.
std::vector<std::string> language_folders(const std::string& base) {
  std::vector<std::string> langs;
  if (const auto dir = Directory::open(base)) {
    for (const std::string& name : dir->names())
      if (usable_language(name) && dir->open_folder(name.c_str())) langs.push_back(name);
  }
  std::sort(langs.begin(), langs.end());
  return langs;
}

std::map<std::string, LangPaths> detect_hugo(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string content = join_path(folder, "content");
  // A language folder without any post is left out, so an `img` folder of pictures adds no
  // language.
  for (const std::string& lang : language_folders(content)) {
    if (const auto section = posts_section(join_path(content, lang))) {
      const std::string path = fmt::format("content/{}/{}{}", lang, section->first, kSubfolders);
      found[lang] = LangPaths{path, path};
    }
  }
  // One language folder with posts is enough to rule out the single-tree form.
  if (!found.empty()) return found;
  // The single-tree form: one section, each post's language in its name.
  const auto section = posts_section(content);
  if (!section) return found;
  const std::string path = fmt::format("content/{}{}", section->first, kSubfolders);
  // Names without a language part count as `fr`, so that entry is made in any case. A single name
  // with a part is enough to add `en` on the same path.
  found["fr"] = LangPaths{path, path};
  if (section->second.languages) found["en"] = LangPaths{path, path};
  return found;
}

std::map<std::string, LangPaths> detect_jekyll(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string i18n = join_path(folder, "_i18n");
  for (const std::string& lang : language_folders(i18n)) {
    // Only `_posts` is checked. The `_drafts` path is given even when that folder does not exist.
    if (is_directory(join_path(join_path(i18n, lang), "_posts")))
      found[lang] = LangPaths{fmt::format("_i18n/{}/_drafts", lang),
                              fmt::format("_i18n/{}/_posts{}", lang, kSubfolders)};
  }
  if (found.empty() && is_directory(join_path(folder, "_posts")))
    found["fr"] = LangPaths{"_drafts", fmt::format("_posts{}", kSubfolders)};
  return found;
}

std::map<std::string, LangPaths> detect_own_layout(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string content = join_path(folder, "content");
  if (auto dir = Directory::open(content)) {
    for (const std::string& raw_name : dir->names()) {
      const std::string lang_folder = join_path(content, raw_name);
      if (!is_directory(lang_folder)) continue;
      // The disk is searched with the raw name, while the map key and the paths use the valid
      // UTF-8 form.
      const std::string name = to_valid_utf8(raw_name);
      if (!usable_language(name)) continue;
      // A queue may well be empty, so its folder need only exist; a published folder must show a
      // post with front matter.
      const auto queue = first_candidate(lang_folder, kQueueCandidates, false);
      const auto published = first_candidate(lang_folder, kPublishedCandidates, true);
      // One of the two is enough, and the other gets its default name. A `content/en` with only
      // `drafts` gives `content/en/drafts` and `content/en/blog`.
      if (!queue && !published) continue;
      const std::string prefix = "content/" + name + "/";
      found[name] = LangPaths{prefix + std::string(queue.value_or("queue")),
                              prefix + std::string(published.value_or("blog"))};
    }
  }
  if (!found.empty()) return found;
  if (const auto flat = first_candidate(folder, kFlatCandidates, true))
    found["fr"] = LangPaths{"queue", std::string(*flat)};
  return found;
}

}  // namespace

std::map<std::string, LangPaths> detect_content_paths(const std::string& folder) {
  // A Hugo or Jekyll site where nothing was found returns an empty map; it does not go on to the
  // site's own layout.
  switch (detect_site_generator(folder).generator) {
    case SiteGenerator::Hugo:
      return detect_hugo(folder);
    case SiteGenerator::Jekyll:
      return detect_jekyll(folder);
    case SiteGenerator::None:
      break;
  }
  return detect_own_layout(folder);
}

bool has_front_matter_posts(const std::string& folder) {
  const auto dir = Directory::open(folder);
  if (!dir) return false;
  // The first `.md` name decides the answer either way, so at most one file is read. A file that
  // cannot be read counts as having no front matter.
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
