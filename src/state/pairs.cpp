/*
 * Finds the translation of a blog post in the other language, French or English. An index keeps,
 * for each language, the published and queued posts under their pairing name and their translation
 * key. It is built from the project's lists on first request and stored with them. A lookup yields
 * a description of the post, which find_post turns into a pointer into those lists.
 */
#include "state/pairs.h"

#include <memory>
#include <vector>

#include "state/post_names.h"
#include "state/project_config.h"

namespace quillmoor {

void PairIndex::add(Side& side, const std::vector<Post>& section, std::string_view lang,
                    bool published) {
  for (const Post& post : section) {
    Counterpart where{std::string(lang), published, post.file_name, post.title};
    // Published first, then queued: a queued post of the same name or key only fills a gap.
    side.by_name.try_emplace(pair_name(post.file_name), Entry{where, post.translation_key});
    // The name entry above copied `where`, so this last use may move it; swapping the two steps
    // would store an emptied value by name.
    if (!post.translation_key.empty())
      side.by_key.try_emplace(post.translation_key, std::move(where));
  }
}

std::string_view other_lang(std::string_view lang) {
  return lang == "fr" ? "en" : "fr";
}

// The post's own key wins; without one, "hello.md" gives "hello".
std::string translation_key(const Post& post) {
  if (!post.translation_key.empty()) return post.translation_key;
  std::string_view stem = post.file_name;
  if (stem.ends_with(".md")) stem.remove_suffix(3);
  return std::string(stem);
}

std::string PairIndex::pair_name(const std::string& file_name) const {
  return m_shared_folders ? without_language_part(file_name) : file_name;
}

const PairIndex& pairs_of(const ProjectPosts& posts) {
  // An index already present is returned as it is, so later changes to the lists do not show in
  // it.
  if (!posts.pairs) posts.pairs = std::make_shared<const PairIndex>(posts);
  return *posts.pairs;
}

PairIndex::PairIndex(const ProjectPosts& posts)
    : m_shared_folders(languages_share_folders(posts.config)) {
  // The first entry for a name or key stays, so published posts must be added before queued ones.
  add(m_fr, posts.fr_blog, "fr", true);
  add(m_fr, posts.fr_queue, "fr", false);
  add(m_en, posts.en_blog, "en", true);
  add(m_en, posts.en_queue, "en", false);
}

std::optional<Counterpart> PairIndex::counterpart(const Post& post, std::string_view lang) const {
  const Side& other = other_lang(lang) == "fr" ? m_fr : m_en;
  if (!post.translation_key.empty()) {
    if (auto it = other.by_key.find(post.translation_key); it != other.by_key.end())
      return it->second;
  }
  // Reached when the post has no key or no post on the other side shares it. With keys "x" here
  // and "y" there, equal names still do not pair; if either key is empty, they do.
  const auto it = other.by_name.find(pair_name(post.file_name));
  if (it == other.by_name.end()) return std::nullopt;
  // A post of the same name keyed to another post is not this one's translation.
  const Entry& entry = it->second;
  if (!entry.key.empty() && !post.translation_key.empty() && entry.key != post.translation_key)
    return std::nullopt;
  return entry.where;
}

// The pointer is valid only while that list is left unchanged; null means the post is no longer
// listed.
const Post* find_post(const ProjectPosts& posts, const Counterpart& where) {
  const bool fr = where.lang == "fr";
  const std::vector<Post>& section = where.published ? (fr ? posts.fr_blog : posts.en_blog)
                                                     : (fr ? posts.fr_queue : posts.en_queue);
  for (const Post& post : section)
    if (post.file_name == where.file_name) return &post;
  return nullptr;
}

}  // namespace quillmoor
