/*
 * Finds the translation of a blog post among the posts of the other language. A `PairIndex` is
 * built once from the four blog lists and holds, for each language, one table sorted by pair name
 * and one by translation key, so a lookup is a binary search. A lookup tries the key first and
 * then the name, and answers with a `Counterpart` that `find_post` can turn back into the full
 * post. The tables hold views, so the lists and the names kept in `m_names` must outlive their
 * use.
 */
#include "state/project/pairs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "state/project/project_config.h"
#include "state/site/post_names.h"

namespace quillmoor {

void PairIndex::add(Side& side, const BlogPosts& blog, const BlogPosts& queue) {
  const auto by_name = [](const Named& a, const Named& b) { return a.name < b.name; };
  // Each list is in the order of its file names already, unless the names pair without
  // their language part: two sorted lists merge in one pass.
  const auto named = [&](const BlogPosts& section, bool published) {
    Names names;
    names.reserve(section.size());
    for (std::uint32_t i = 0; i < section.size(); ++i)
      names.push_back({pair_name(section.row(i)), Entry{section.row(i), published}});
    // The sort is stable, so posts whose names become equal keep their list order.
    if (!std::is_sorted(names.begin(), names.end(), by_name))
      std::stable_sort(names.begin(), names.end(), by_name);
    return names;
  };
  const Names published = named(blog, true);
  const Names queued = named(queue, false);
  // Published first, then queued: a queued post of the same name or key only fills a gap.
  side.by_name.resize(published.size() + queued.size());
  // For equal names the merge takes from the first range first, and `find` returns the first
  // match. With a.md and c.md published and a.md and b.md queued, the table reads a.md
  // (published), a.md (queued), b.md, c.md, and a.md finds the published one.
  std::merge(published.begin(), published.end(), queued.begin(), queued.end(), side.by_name.begin(),
             by_name);
  for (const BlogPosts* section : {&blog, &queue})
    for (std::uint32_t i = 0; i < section->size(); ++i)
      if (const std::string_view key = section->row(i).translation_key(); !key.empty())
        side.by_key.push_back({key, Entry{section->row(i), section == &blog}});
  // Published posts were pushed first, and a stable sort keeps them ahead of queued ones with the
  // same key.
  std::stable_sort(side.by_key.begin(), side.by_key.end(), by_name);
}

// Needs `names` sorted by name; gives the first of several equal entries, or null when there is
// none.
const PairIndex::Entry* PairIndex::find(const Names& names, std::string_view name) {
  const auto it = std::ranges::lower_bound(names, name, {}, &Named::name);
  return it != names.end() && it->name == name ? &it->entry : nullptr;
}

Counterpart PairIndex::where(const Side& side, const Entry& entry) {
  const BlogPosts::Row& row = entry.row();
  return {std::string(side.lang), entry.published, std::string(row.file_name()),
          std::string(row.title())};
}

std::string_view other_lang(std::string_view lang) {
  return lang == "fr" ? "en" : "fr";
}

std::string translation_key(const Post& post) {
  if (!post.translation_key.empty()) return post.translation_key;
  std::string_view stem = post.file_name;
  if (stem.ends_with(".md")) stem.remove_suffix(3);
  return std::string(stem);
}

// The tables keep the returned view, so a shortened name is stored in `m_names`, where adding
// later names must not move earlier ones.
std::string_view PairIndex::pair_name(const BlogPosts::Row& post) {
  if (!post.pair_name().empty()) return post.pair_name();
  if (!m_shared_folders) return post.file_name();
  return m_names.emplace_back(without_language_part(post.file_name()));
}

// Must choose names by the same rules as `pair_name`, or lookups would miss. The result may point
// into `storage`, which therefore has to outlive it.
std::string_view PairIndex::lookup_name(const Post& post, std::string& storage) const {
  if (!post.pair_name.empty()) return post.pair_name;
  if (!m_shared_folders) return post.file_name;
  storage = without_language_part(post.file_name);
  return storage;
}

// The first call builds the index and later calls reuse it; it is not rebuilt here when the lists
// change.
const PairIndex& pairs_of(const ProjectPosts& posts) {
  if (!posts.pairs.index) posts.pairs.index = std::make_shared<const PairIndex>(posts);
  return *posts.pairs.index;
}

// `m_shared_folders` has to be set before `add` runs, because `pair_name` reads it.
PairIndex::PairIndex(const ProjectPosts& posts)
    : m_shared_folders(languages_share_folders(posts.config)),
      m_keys_only(posts.site == SiteGenerator::Hugo) {
  m_fr.lang = "fr";
  m_en.lang = "en";
  add(m_fr, posts.blog("fr", Section::Published), posts.blog("fr", Section::Queue));
  add(m_en, posts.blog("en", Section::Published), posts.blog("en", Section::Queue));
}

std::optional<Counterpart> PairIndex::counterpart(const Post& post, std::string_view lang) const {
  const Side& other = other_lang(lang) == "fr" ? m_fr : m_en;
  if (!post.translation_key.empty()) {
    if (const Entry* keyed = find(other.by_key, post.translation_key)) return where(other, *keyed);
    // In Hugo a key replaces the path: a keyed page translates only pages of its key.
    if (m_keys_only) return std::nullopt;
  }
  std::string shared;
  const Entry* named = find(other.by_name, lookup_name(post, shared));
  if (!named) return std::nullopt;
  // A post of the same name keyed to another post is not this one's translation.
  const std::string_view key = named->row().translation_key();
  // Outside Hugo, a post keyed k1 that finds no k1 may still pair by name with an unkeyed post,
  // but not with one keyed k2. In Hugo an unkeyed post does not pair with a keyed one either.
  if (!key.empty() && (m_keys_only || !post.translation_key.empty()) && key != post.translation_key)
    return std::nullopt;
  return where(other, *named);
}

// Looks the post up by folder and file name to learn its language, then uses the listed row, so
// the name and key as listed decide the pairing, not those in `post`. A post in neither table has
// no counterpart.
std::optional<Counterpart> PairIndex::counterpart(const Post& post) const {
  for (const Side* side : {&m_fr, &m_en})
    for (const Named& named : side->by_name) {
      const BlogPosts::Row& row = named.entry.row();
      if (row.folder() == post.folder && row.file_name() == post.file_name)
        return counterpart(row.record(), side->lang);
    }
  return std::nullopt;
}

std::optional<BlogSection> listed_section(const ProjectPosts& posts, const Post& post) {
  for (const char* lang : kListLanguages)
    for (const Section section : {Section::Queue, Section::Published})
      for (std::size_t i = 0, n = posts.blog(lang, section).size(); i < n; ++i) {
        const BlogPosts::Row listed = posts.blog(lang, section).row(i);
        if (listed.folder() == post.folder && listed.file_name() == post.file_name)
          return BlogSection{.lang = lang, .queued = section == Section::Queue};
      }
  return std::nullopt;
}

std::optional<Post> find_post(const ProjectPosts& posts, const Counterpart& where) {
  const BlogPosts& section =
      posts.blog(where.lang, where.published ? Section::Published : Section::Queue);
  for (std::size_t i = 0; i < section.size(); ++i)
    if (section.row(i).file_name() == where.file_name) return section[i];
  return std::nullopt;
}

}  // namespace quillmoor
