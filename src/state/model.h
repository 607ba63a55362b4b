#pragma once

// The records every part of Quillmoor shares. Plain values: copied into cells, passed
// around, compared with ==. All text is UTF-8; paths are held as text too.

#include <array>
#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/compact_list.h"

namespace quillmoor {

enum class Provider { DeepSeek, Claude };

// What the program knows about each provider, in one place.
struct ProviderInfo {
  Provider provider;
  const char* name;               // in the per-user configuration file, messages and the badge
  const char* model;              // the model every request asks for
  const char* key_variable;       // the environment variable holding a key
  const char* key_label;          // the settings dialog's label of the key field
  const char* key_placeholder;    // and the field's placeholder
  const char* base_url;           // scheme and host of the public API
  const char* base_url_variable;  // the environment variable that replaces `base_url`
};

inline constexpr ProviderInfo kProviders[] = {
    {Provider::DeepSeek, "DeepSeek", "deepseek-chat", "DEEPSEEK_API_KEY", "DeepSeek API Key",
     "sk-...", "https://api.deepseek.com", "QUILLMOOR_DEEPSEEK_BASE_URL"},
    {Provider::Claude, "Claude", "claude-sonnet-4-6", "ANTHROPIC_API_KEY", "Anthropic API Key",
     "sk-ant-...", "https://api.anthropic.com", "QUILLMOOR_ANTHROPIC_BASE_URL"},
};

inline const ProviderInfo& provider_info(Provider p) {
  return kProviders[p == Provider::Claude ? 1 : 0];
}

// The name used in the per-user configuration file and in messages.
inline const char* provider_name(Provider p) {
  return provider_info(p).name;
}

enum class AppMode { Blog, LinkedIn };

// Which static-site generator a project folder is laid out for (site/site_generator.h).
enum class SiteGenerator { None, Hugo, Jekyll };

// Languages are held as their codes, "fr" (the default) and "en"; statuses as their
// texts, "draft" (the default) and "published".
using Lang = std::string;
using PostStatus = std::string;

struct AppConfig {
  std::optional<std::string> project_path;
  Provider provider = Provider::DeepSeek;
  std::optional<std::string> api_key;

  bool operator==(const AppConfig&) const = default;
};

struct LangPaths {
  std::string queue;
  std::string blog;

  bool operator==(const LangPaths&) const = default;
};

// A content path ending in this takes in the posts of subfolders too.
inline constexpr std::string_view kSubfolders = "/**";

struct ContentPaths {
  std::map<std::string, LangPaths> langs;

  bool operator==(const ContentPaths&) const = default;
};

struct ProjectConfig {
  std::string site_name;
  std::string site_url;
  std::string author;
  std::vector<std::string> default_tags;
  std::string system_prompt;
  bool social_enabled = true;
  std::optional<ContentPaths> content_paths;
  // The program and arguments run, without a shell, in the project folder after a post is
  // published; nothing for the default (the site's data script, when it has one).
  std::optional<std::vector<std::string>> publish_command;

  bool operator==(const ProjectConfig&) const = default;
};

struct SocialPosts {
  std::string linkedin;
  std::string twitter;

  bool operator==(const SocialPosts&) const = default;
};

// What a site generator's rules read of a post besides what the lists show, as written in
// its front matter: their meaning depends on the generator (Jekyll's `published` is a flag,
// Hugo's a date).
struct SiteFields {
  std::optional<std::string> lang;
  std::optional<std::string> date;
  // `publishDate`, else `pubdate`.
  std::optional<std::string> publish_date;
  std::optional<std::string> published;
  // `lastmod`, else `modified`.
  std::optional<std::string> lastmod;
  bool headless = false;
  // The build options (`build` or `_build`) say `list: never` or `render: never`.
  bool never_listed = false;
  bool never_rendered = false;

  bool operator==(const SiteFields&) const = default;
};

struct Post {
  std::string file_name;
  std::string title;
  std::string description;
  // The `tags` field as text ("seo, ai" for a list): the list's filter looks in it.
  std::string tags;
  std::string date;
  Lang lang = "fr";
  PostStatus status = "draft";
  std::string body;
  std::string raw;
  std::optional<SocialPosts> social;
  // The `translationKey` field: the same text on a post and its translation pairs them.
  std::string translation_key;
  // The folder the file was read from. Saving an edited post writes back there, so a
  // post's own `lang` field never decides where it is written.
  std::string folder;
  // The file's name byte for byte when it is not valid UTF-8 (`file_name` shows it
  // repaired); empty otherwise. File operations use `name_on_disk()`.
  std::string raw_file_name;
  // A file too large to open: only its name is known, and it is the title.
  bool too_large = false;
  // The front matter says `draft: true`, as Hugo marks a post it does not publish.
  bool draft = false;
  // The front matter gives a title.
  bool titled = false;
  // While a site generator's rules place a post read for a list, what they read of it; the
  // lists hold none, so that a post costs nothing for them.
  std::shared_ptr<const SiteFields> site;
  // For a site generator's post, the name that pairs it with its translation under the
  // generator's rule (its path without the language part, say); empty in our own layout.
  std::string pair_name;
  // Read for a list: its fields are known, but `raw`, `body` and `social` stay empty until
  // the post is read on its own (`read_post`), as it is when it is opened.
  bool listed_only = false;

  const std::string& name_on_disk() const {
    return raw_file_name.empty() ? file_name : raw_file_name;
  }
  bool operator==(const Post&) const = default;
};

struct LinkedInPost {
  std::string file_name;
  std::string topic;
  Lang lang = "fr";
  PostStatus status = "draft";
  std::string date;
  std::string body;
  // As in `Post`.
  std::string raw_file_name;
  bool too_large = false;

  const std::string& name_on_disk() const {
    return raw_file_name.empty() ? file_name : raw_file_name;
  }
  bool operator==(const LinkedInPost&) const = default;
};

// How a list keeps its posts (see compact_list.h): a listed post's texts in the list's
// buffer, its language, status and folder once per list, and the rest (a body, the raw text,
// teasers, what a site's rules read) only for the posts that have one.
struct PostFields {
  using Record = Post;
  static constexpr std::array texts{&Post::file_name, &Post::title,        &Post::description,
                                    &Post::tags,      &Post::date,         &Post::translation_key,
                                    &Post::pair_name, &Post::raw_file_name};
  static constexpr std::array words{&Post::lang, &Post::status, &Post::folder};
  static constexpr std::array flags{&Post::too_large, &Post::draft, &Post::titled,
                                    &Post::listed_only};
  static bool has_rest(const Post& post) {
    return !post.body.empty() || !post.raw.empty() || post.social || post.site;
  }
  static Post rest_of(const Post& post) {
    Post rest;
    rest.body = post.body;
    rest.raw = post.raw;
    rest.social = post.social;
    rest.site = post.site;
    return rest;
  }
  static Post rest_of(Post&& post) {
    Post rest;
    rest.body = std::move(post.body);
    rest.raw = std::move(post.raw);
    rest.social = std::move(post.social);
    rest.site = std::move(post.site);
    return rest;
  }
  static void add_rest(Post& post, const Post& rest) {
    post.body = rest.body;
    post.raw = rest.raw;
    post.social = rest.social;
    post.site = rest.site;
  }

  // A listed post read in place.
  template <class Ref>
  struct Row : Ref {
    explicit Row(Ref ref) : Ref(ref) {}
    std::string_view file_name() const { return this->text(0); }
    std::string_view title() const { return this->text(1); }
    std::string_view description() const { return this->text(2); }
    std::string_view tags() const { return this->text(3); }
    std::string_view date() const { return this->text(4); }
    std::string_view translation_key() const { return this->text(5); }
    std::string_view pair_name() const { return this->text(6); }
    std::string_view raw_file_name() const { return this->text(7); }
    const std::string& lang() const { return this->word(0); }
    const std::string& status() const { return this->word(1); }
    const std::string& folder() const { return this->word(2); }
    bool too_large() const { return this->flag(0); }
    bool draft() const { return this->flag(1); }
    bool titled() const { return this->flag(2); }
    std::string_view name_on_disk() const {
      const std::string_view raw = raw_file_name();
      return raw.empty() ? file_name() : raw;
    }
  };
};

struct LinkedInFields {
  using Record = LinkedInPost;
  static constexpr std::array texts{&LinkedInPost::file_name, &LinkedInPost::topic,
                                    &LinkedInPost::date, &LinkedInPost::body,
                                    &LinkedInPost::raw_file_name};
  static constexpr std::array words{&LinkedInPost::lang, &LinkedInPost::status};
  static constexpr std::array flags{&LinkedInPost::too_large};
  static bool has_rest(const LinkedInPost&) { return false; }
  static LinkedInPost rest_of(const LinkedInPost&) { return {}; }
  static void add_rest(LinkedInPost&, const LinkedInPost&) {}

  template <class Ref>
  struct Row : Ref {
    explicit Row(Ref ref) : Ref(ref) {}
    std::string_view file_name() const { return this->text(0); }
    std::string_view topic() const { return this->text(1); }
    std::string_view date() const { return this->text(2); }
    std::string_view body() const { return this->text(3); }
    std::string_view raw_file_name() const { return this->text(4); }
    const std::string& lang() const { return this->word(0); }
    const std::string& status() const { return this->word(1); }
    bool too_large() const { return this->flag(0); }
    std::string_view name_on_disk() const {
      const std::string_view raw = raw_file_name();
      return raw.empty() ? file_name() : raw;
    }
  };
};

using BlogPosts = CompactList<PostFields>;
using LinkedInPosts = CompactList<LinkedInFields>;

// What loading a project did with its project file that the user should learn: nothing
// worth saying, a file created (from the site generator's configuration, or with the
// built-in defaults), or a file that exists but is not used, and why.
enum class ProjectFileEvent { None, CreatedFromSite, CreatedWithDefaults, NotUsed };

struct ProjectFileReport {
  ProjectFileEvent event = ProjectFileEvent::None;
  // Why the file is not used, as the end of a sentence ("it has no system_prompt").
  std::string reason;

  bool operator==(const ProjectFileReport&) const = default;
};

class PairIndex;

// The language pairs kept with a `ProjectPosts`, which a copy of it starts without: they
// point into the lists they were built from.
struct PairsSlot {
  std::shared_ptr<const PairIndex> index;

  PairsSlot() = default;
  PairsSlot(const PairsSlot&) {}
  PairsSlot& operator=(const PairsSlot&) {
    index.reset();
    return *this;
  }
  PairsSlot(PairsSlot&&) noexcept = default;
  PairsSlot& operator=(PairsSlot&&) noexcept = default;
};

// Which of a workspace's two lists of a language: the queue, or the published (posted) posts.
enum class Section { Queue, Published };

// One of a project's lists: a workspace's queue or published posts of one language.
struct ListKey {
  AppMode workspace = AppMode::Blog;
  Lang lang = "fr";
  Section section = Section::Queue;

  auto operator<=>(const ListKey&) const = default;
};

// The languages a project's lists are kept for, in the order they are read and shown.
inline constexpr const char* kListLanguages[] = {"fr", "en"};

// What one load of a project reads: its project file and its lists, one per `ListKey`.
struct ProjectPosts {
  ProjectConfig config;
  ProjectFileReport project_file;
  // The language pairs of these lists, built on first use (see `pairs_of`); not part of
  // the value. It points into these lists: a copy starts without it, and a change of the
  // lists in place (`update_listed_posts`) drops it.
  mutable PairsSlot pairs;
  // The static-site generator whose rules placed the blog posts; `None` for our own layout.
  SiteGenerator site = SiteGenerator::None;

  // The blog and LinkedIn lists of `lang`'s `section`; an empty list for a language the
  // project does not keep.
  const BlogPosts& blog(std::string_view lang, Section section) const {
    return blog_lists[slot(lang, section)];
  }
  BlogPosts& blog(std::string_view lang, Section section) {
    return blog_lists[slot(lang, section)];
  }
  const LinkedInPosts& linkedin(std::string_view lang, Section section) const {
    return linkedin_lists[slot(lang, section)];
  }
  LinkedInPosts& linkedin(std::string_view lang, Section section) {
    return linkedin_lists[slot(lang, section)];
  }
  // Whether both blog lists of `lang` are empty.
  bool no_blog_posts(std::string_view lang) const {
    return blog(lang, Section::Queue).empty() && blog(lang, Section::Published).empty();
  }

  bool operator==(const ProjectPosts& other) const {
    return config == other.config && project_file == other.project_file && site == other.site &&
           blog_lists == other.blog_lists && linkedin_lists == other.linkedin_lists;
  }

  // Reached through `blog` and `linkedin`; public so that the record stays an aggregate.
  std::array<BlogPosts, 6> blog_lists;
  std::array<LinkedInPosts, 6> linkedin_lists;

 private:
  // Two languages, then a spare slot that stays empty for any other.
  static std::size_t slot(std::string_view lang, Section section) {
    const std::size_t language = lang == "fr" ? 0 : lang == "en" ? 1 : 2;
    return language * 2 + (section == Section::Published ? 1 : 0);
  }
};

}  // namespace quillmoor
