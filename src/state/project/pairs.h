#pragma once

// Language pairs: a French and an English post that are translations of each other. Two
// posts pair when they share a `translationKey` front-matter field, or else the same file
// name in the two languages: the same path inside their lists' folders ("a/index.md"), or,
// where both languages share one folder, the same name without its language part
// ("a.fr.md" and "a.en.md").

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/model.h"
#include "state/project/content_folders.h"

namespace quillmoor {

// Where a post's counterpart is, in the other language's lists.
struct Counterpart {
  Lang lang;
  bool published = false;
  std::string file_name;
  std::string title;

  bool operator==(const Counterpart&) const = default;
};

// The pairs of `posts`, built once for each set of lists however often views ask.
const PairIndex& pairs_of(const ProjectPosts& posts);

// The other language of a blog list: "en" for "fr", "fr" for anything else.
std::string_view other_lang(std::string_view lang);

// The key that pairs `post` with its translation: its `translationKey`, else its file name
// without ".md".
std::string translation_key(const Post& post);

// An index of both languages' posts, built once per set of lists. A published counterpart
// wins over a queued one of the same name.
class PairIndex {
 public:
  explicit PairIndex(const ProjectPosts& posts);

  // The counterpart of `post`, listed under `lang`, in the other language; nothing when
  // it has none.
  std::optional<Counterpart> counterpart(const Post& post, std::string_view lang) const;
  // The counterpart of `post` in the language of the list that holds it, whichever list is
  // shown; nothing when no list holds it or it has none.
  std::optional<Counterpart> counterpart(const Post& post) const;

 private:
  // A post of one language's lists, in place in the list it was built from.
  struct Entry {
    BlogPosts::Row post{{}};
    bool published = false;

    const BlogPosts::Row& row() const { return post; }
  };
  struct Named {
    std::string_view name;
    Entry entry;
  };
  // Sorted by name; of equal names, the published post comes first.
  using Names = std::vector<Named>;
  struct Side {
    std::string_view lang;
    Names by_name;
    Names by_key;
  };

  void add(Side& side, const BlogPosts& blog, const BlogPosts& queue);
  static const Entry* find(const Names& names, std::string_view name);
  // The name a post of the lists pairs by.
  std::string_view pair_name(const BlogPosts::Row& post);
  // The name `post` is looked up by, kept in `storage` when it is made for the lookup.
  std::string_view lookup_name(const Post& post, std::string& storage) const;
  static Counterpart where(const Side& side, const Entry& entry);

  bool m_shared_folders = false;
  // A post with a `translationKey` pairs by that key alone (Hugo's rule).
  bool m_keys_only = false;
  // The names without their language part, where the languages share folders.
  std::deque<std::string> m_names;
  Side m_fr;
  Side m_en;
};

// The list that holds `post` (the same folder and file name) in `posts`: its language and
// whether it is the queue; nothing when none does.
std::optional<BlogSection> listed_section(const ProjectPosts& posts, const Post& post);

// The post `where` names in `posts`, if it is still listed.
std::optional<Post> find_post(const ProjectPosts& posts, const Counterpart& where);

}  // namespace quillmoor
