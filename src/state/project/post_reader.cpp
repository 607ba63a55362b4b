#include "state/project/post_reader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <unordered_map>

#include "state/disk/files.h"
#include "state/project/list_cache.h"
#include "state/project/post_files.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/site/post_names.h"
#include "state/site/site_rules.h"
#include "state/text/json_fields.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

// Larger files are listed by name only: no post comes near this, and reading one on every
// reload of the lists would stall them.
constexpr uint64_t kMaxPostSize = uint64_t{16} << 20;
// A folder of more posts than this is read in parts on threads of their own, at most this
// many: reading the front matter of every post is most of a first start.
constexpr std::size_t kPostsPerPart = 4096;
constexpr std::size_t kMaxParts = 4;

// A Markdown entry of a folder: its name as listed, byte for byte, and as text.
struct Entry {
  std::string name;
  std::string text_name;
};

Entry entry_named(std::string name) {
  std::string text_name = to_valid_utf8(name);
  return {std::move(name), std::move(text_name)};
}

// What an entry holds for the lists: its text, or the mark of a file too large to open.
struct PostText {
  std::string text;
  bool too_large = false;
  FileKey key;
};

// Nothing for an entry that is not a regular file (a folder, or a device behind a link,
// which is never opened) or that cannot be read as UTF-8 text.
std::optional<PostText> read_post_text(const Directory& dir, const std::string& name) {
  const auto key = dir.regular_file_key(name.c_str());
  if (!key) return std::nullopt;
  if (key->size > kMaxPostSize) return PostText{.text = {}, .too_large = true, .key = *key};
  auto text = dir.read_text(name.c_str());
  if (!text) return std::nullopt;
  return PostText{.text = std::move(*text), .key = *key};
}

// The values a blog list reads: those it shows, then those a site generator's rules read
// (`SiteFields`), then "date", "lang" and "status". The key that starts with a control
// character can be no front-matter key: it holds what the front matter says of its build
// options.
constexpr std::array<std::string_view, 15> kPostKeys{
    "title",       "description", "translationKey", "draft",   "tags",
    "publishDate", "pubdate",     "published",      "lastmod", "modified",
    "headless",    "\001build",   "date",           "lang",    "status",
};
constexpr size_t kBuildValue = 11;
constexpr std::array<std::string_view, 4> kLinkedInKeys{"topic", "date", "lang", "status"};

// What the lists need of a file: the values of the front matter fields they show, and for
// a LinkedIn post its body after them.
struct Listed {
  CachedValues values;
  bool too_large = false;
};

// The values of `keys` in the front matter of `text`, the file at `path`, and its body when
// asked. A front matter the readers do not take (too long, or one a parser fails on however
// it fails, out of memory included) gives no values, so that its post is listed by its file
// name: no one file stops the lists.
// What a front matter's build options (`build` or `_build`, Hugo's) say against the page:
// "list" for `list: never`, "render" for `render: never` (or `false`), both as "list render".
std::optional<std::string> build_options(const FrontMatterParts& parts) {
  static const std::regex kNever(R"re((list|render)["']?\s*[:=]\s*["']?(never|false)\b)re");
  std::string_view block;
  for (const FrontMatterEntry& entry : FrontMatterEntries(parts.front_matter, parts.format))
    if (entry.key == "_build" || entry.key == "build") {
      block = entry.extent;
      break;
    }
  if (block.empty() && parts.format == FrontMatterFormat::Toml) {
    // A TOML table lies after the top-level entries: it runs to the next table.
    for (std::string_view header : {"[_build]", "[build]"}) {
      const size_t at = parts.front_matter.find(header);
      if (at == std::string_view::npos) continue;
      block = parts.front_matter.substr(at);
      const size_t next = block.find("\n[");
      if (next != std::string_view::npos) block = block.substr(0, next);
      break;
    }
  }
  if (block.empty()) return std::nullopt;
  std::string found;
  for (std::cregex_iterator it(block.data(), block.data() + block.size(), kNever), end; it != end;
       ++it) {
    const std::string what = (*it)[1].str();
    if (found.find(what) == std::string::npos) found += found.empty() ? what : " " + what;
  }
  if (found.empty()) return std::nullopt;
  return found;
}

template <size_t N>
CachedValues values_of(std::string_view text, const std::array<std::string_view, N>& keys,
                       bool with_body, const std::string& path) {
  const FrontMatterParts parts = find_front_matter(text);
  CachedValues values(N);
  if (parts.front_matter.size() > kMaxFrontMatterSize)
    spdlog::warn("The front matter of \"{}\" is over {} bytes; it is listed by its file name",
                 log_text(path), kMaxFrontMatterSize);
  try {
    auto fields = front_matter_values(parts, keys);
    std::ranges::move(fields, values.begin());
  } catch (const std::exception& e) {
    spdlog::warn("The front matter of \"{}\" cannot be read ({}); it is listed by its file name",
                 log_text(path), log_text(e.what()));
  } catch (...) {
    spdlog::warn("The front matter of \"{}\" cannot be read; it is listed by its file name",
                 log_text(path));
  }
  if constexpr (N == kPostKeys.size()) {
    if (parts.front_matter.size() <= kMaxFrontMatterSize)
      values[kBuildValue] = build_options(parts);
  }
  if (with_body) values.emplace_back(std::string(parts.body));
  return values;
}

// The entry `name` of `dir` as the lists take it, from the cache when it still holds the
// file (`path` names it there); nothing as for `read_post_text`.
template <size_t N>
std::optional<Listed> read_listed(const Directory& dir, const std::string& name,
                                  const std::string& path,
                                  const std::array<std::string_view, N>& keys, bool with_body,
                                  ListCache* cache) {
  const size_t count = N + (with_body ? 1 : 0);
  if (cache) {
    const auto key = dir.regular_file_key(name.c_str());
    if (!key) return std::nullopt;
    if (key->size > kMaxPostSize) {
      // Listed by its name alone, and never taken from the cache.
      cache->store(path, *key, {}, ListCache::Remember::OnlyThatItIsListed);
      return Listed{.values = CachedValues(count), .too_large = true};
    }
    if (auto values = cache->find(path, *key); values && values->size() == count)
      return Listed{.values = std::move(*values)};
  }
  auto read = read_post_text(dir, name);
  if (!read) return std::nullopt;
  if (read->too_large) return Listed{.values = CachedValues(count), .too_large = true};
  Listed listed{.values = values_of(read->text, keys, with_body, path)};
  if (cache) cache->store(path, read->key, listed.values);
  return listed;
}

// Fills what both kinds of post hold alike from the values of `kPostKeys` or
// `kLinkedInKeys`, whose last three are "date", "lang" and "status".
template <class P>
void apply_shared_fields(P& post, Entry entry, CachedValues& values, size_t keys,
                         const ListDefaults& list) {
  if (entry.name != entry.text_name) post.raw_file_name = std::move(entry.name);
  post.file_name = std::move(entry.text_name);
  post.date = display_date(values[keys - 3], path_file_name(post.file_name));
  post.lang = std::move(values[keys - 2]).value_or(list.lang);
  post.status = std::move(values[keys - 1]).value_or(list.published ? "published" : "draft");
}

Post make_post(Listed read, Entry entry, const std::string& folder,
               std::optional<SocialPosts> social, const ListDefaults& list,
               bool site_fields = false) {
  Post post;
  post.too_large = read.too_large;
  auto& fields = read.values;
  if (site_fields) {
    auto site = std::make_shared<SiteFields>();
    site->lang = fields[13];
    site->date = fields[12];
    site->publish_date = fields[5] ? std::move(fields[5]) : std::move(fields[6]);
    site->published = std::move(fields[7]);
    site->lastmod = fields[8] ? std::move(fields[8]) : std::move(fields[9]);
    site->headless = is_true_text(fields[10]);
    if (const auto& build = fields[kBuildValue]) {
      site->never_listed = build->find("list") != std::string::npos;
      site->never_rendered = build->find("render") != std::string::npos;
    }
    post.site = std::move(site);
  }
  apply_shared_fields(post, std::move(entry), fields, kPostKeys.size(), list);
  post.titled = fields[0].has_value();
  post.title = fields[0] ? decode_html_entities(*fields[0]) : shown_name(post.file_name);
  post.description = decode_html_entities(fields[1].value_or(""));
  post.translation_key = std::move(fields[2]).value_or("");
  post.draft = is_true_text(fields[3]);
  post.tags = std::move(fields[4]).value_or("");
  // Where one folder holds both lists, a draft without a status of its own is queued.
  if (post.draft && !fields[14] && list.drafts_queued) post.status = "draft";
  post.social = std::move(social);
  post.folder = folder;
  post.listed_only = true;
  return post;
}

LinkedInPost make_linkedin_post(Listed read, Entry entry, const ListDefaults& list) {
  LinkedInPost post;
  post.too_large = read.too_large;
  auto& fields = read.values;
  apply_shared_fields(post, std::move(entry), fields, kLinkedInKeys.size(), list);
  post.topic = std::move(fields[0]).value_or(post.file_name);
  post.body = std::move(fields[4]).value_or("");
  return post;
}

// The entries named as posts: ".md" ones, or with `any_markdown` every Markdown extension.
std::vector<Entry> markdown_entries(const std::vector<std::string>& names,
                                    bool any_markdown = false) {
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    const auto extension = file_extension(name);
    if (extension == "md" || (any_markdown && extension && is_markdown_extension(*extension)))
      entries.push_back(entry_named(name));
  }
  return entries;
}

// Leaves the entries of one folder that `listing` takes as posts. Inside a page bundle
// only its `index.md` files are.
void keep_posts(std::vector<Entry>& entries, const PostListing& listing, bool bundle) {
  std::erase_if(entries, [&](const Entry& entry) {
    if (is_section_page(entry.text_name)) return true;
    if (bundle && !is_bundle_index(entry.text_name)) return true;
    return !listing.lang.empty() && !is_of_language(entry.text_name, listing.lang);
  });
}

// The teasers of the post `name` in `dir`, when its sidecar is a readable regular file.
std::optional<SocialPosts> read_sidecar(const Directory& dir, const std::string& name) {
  const auto json = read_post_text(dir, sidecar_path(name));
  if (!json || json->too_large) return std::nullopt;
  return parse_social_sidecar(json->text);
}

// The folder of `path`, opened, and the entry it names.
std::optional<std::pair<Directory, Entry>> open_entry(const std::string& path,
                                                      const FolderBounds* within) {
  const std::string_view parent = path_parent(path);
  auto dir = Directory::open(parent.empty() ? std::string(".") : std::string(parent), within);
  if (!dir) return std::nullopt;
  return std::pair{std::move(*dir), entry_named(std::string(path_file_name(path)))};
}

}  // namespace

std::optional<SocialPosts> parse_social_sidecar(std::string_view json) {
  auto posts = read_social_posts(json, DuplicateKeys::LastWins);
  if (!posts) return std::nullopt;
  return std::move(*posts);
}

std::optional<Post> read_post(const std::string& path, const ListDefaults& list,
                              const FolderBounds* within) {
  auto opened = open_entry(path, within);
  if (!opened) return std::nullopt;
  auto& [dir, entry] = *opened;
  auto read = read_post_text(dir, entry.name);
  if (!read) return std::nullopt;
  std::optional<SocialPosts> social;
  if (!read->too_large) social = read_sidecar(dir, entry.name);
  Listed listed{.values = read->too_large ? CachedValues(kPostKeys.size())
                                          : values_of(read->text, kPostKeys, false, path),
                .too_large = read->too_large};
  Post post = make_post(std::move(listed), std::move(entry), std::string(path_parent(path)),
                        std::move(social), list);
  post.listed_only = false;
  post.body = std::string(find_front_matter(read->text).body);
  post.raw = std::move(read->text);
  return post;
}

namespace {

// Reads the posts of `dir`, which is `prefix` inside the listed `folder`, and of its
// subfolders when the listing asks. Every entry is read once.
// With `control`, every entry is counted there as it is found and read, and the read ends
// early when asked to stop; `tally` is the list whose posts it counts. Only the first
// `limit` entries of the folder, in name order, are read.
void collect_posts(const Directory& dir, const Entry& prefix, int depth, const std::string& folder,
                   const PostListing& listing, const ListDefaults& list, ListCache* cache,
                   std::vector<Post>& posts, ReadControl* control, std::optional<std::size_t> tally,
                   std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::string> names = dir.names();
  std::vector<Entry> entries = markdown_entries(names, listing.any_markdown);
  // A subfolder holding `index.md` is one post, whatever else it holds.
  const bool bundle = depth > 0 && std::ranges::any_of(entries, [](const Entry& entry) {
                        return is_bundle_index(entry.text_name);
                      });
  keep_posts(entries, listing, bundle);
  // Reading in name order yields a flat list already sorted.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.text_name < b.text_name; });
  if (control) control->found += entries.size();
  if (entries.size() > limit) entries.resize(limit);
  // The lists leave the teasers out: only the preview of an opened post shows them, and it
  // reads the post whole.
  // A large folder is read in parts side by side, each part in name order.
  const std::size_t parts = std::clamp<std::size_t>(entries.size() / kPostsPerPart, 1, kMaxParts);
  const auto read_part = [&](std::size_t part) {
    std::vector<Post> read_posts;
    const std::size_t first = entries.size() * part / parts;
    const std::size_t last = entries.size() * (part + 1) / parts;
    read_posts.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
      if (control && control->stopped()) break;
      Entry& entry = entries[i];
      Entry named{prefix.name + entry.name, prefix.text_name + entry.text_name};
      auto read =
          read_listed(dir, entry.name, join_path(folder, named.name), kPostKeys, false, cache);
      if (control) ++control->read;
      if (!read) continue;
      read_posts.push_back(make_post(std::move(*read), std::move(named), folder, std::nullopt, list,
                                     listing.any_markdown));
      if (control && tally) ++control->posts[*tally];
    }
    return read_posts;
  };
  std::vector<std::future<std::vector<Post>>> others;
  for (std::size_t part = 1; part < parts; ++part)
    others.push_back(std::async(std::launch::async, read_part, part));
  std::vector<Post> first = read_part(0);
  posts.reserve(posts.size() + entries.size());
  std::ranges::move(first, std::back_inserter(posts));
  for (auto& part : others) std::ranges::move(part.get(), std::back_inserter(posts));
  if (!listing.subfolders || bundle || depth >= kMaxPostFolderDepth) return;
  for (const std::string& name : names) {
    if (control && control->stopped()) return;
    const auto extension = file_extension(name);
    if (extension == "md" ||
        (listing.any_markdown && extension && is_markdown_extension(*extension)))
      continue;
    if (const auto sub = dir.open_folder(name.c_str())) {
      const Entry inner = entry_named(name);
      collect_posts(*sub,
                    {prefix.name + inner.name + "/", prefix.text_name + inner.text_name + "/"},
                    depth + 1, folder, listing, list, cache, posts, control, tally);
    }
  }
}

}  // namespace

std::vector<Post> list_posts(const std::string& folder, const PostListing& listing,
                             const ListDefaults& list, ListCache* cache, const FolderBounds* within,
                             ReadControl* control, std::optional<std::size_t> tally) {
  std::vector<Post> posts;
  const auto dir = Directory::open(folder, within);
  if (!dir) return posts;
  collect_posts(*dir, {}, 0, folder, listing, list, cache, posts, control, tally);
  if (listing.subfolders)
    std::stable_sort(posts.begin(), posts.end(),
                     [](const Post& a, const Post& b) { return a.file_name < b.file_name; });
  return posts;
}

std::optional<LinkedInPost> read_linkedin_post(const std::string& path, const ListDefaults& list,
                                               const FolderBounds* within) {
  auto opened = open_entry(path, within);
  if (!opened) return std::nullopt;
  auto& [dir, entry] = *opened;
  auto read = read_listed(dir, entry.name, path, kLinkedInKeys, true, nullptr);
  if (!read) return std::nullopt;
  return make_linkedin_post(std::move(*read), std::move(entry), list);
}

namespace {

// The LinkedIn posts of a folder in the order it lists them; with `limit`, only the first
// ones in name order.
std::vector<LinkedInPost> collect_linkedin_posts(const std::string& folder,
                                                 const ListDefaults& list, ListCache* cache,
                                                 const FolderBounds* within, ReadControl* control,
                                                 std::optional<std::size_t> tally,
                                                 std::optional<std::size_t> limit = std::nullopt) {
  std::vector<LinkedInPost> posts;
  const auto dir = Directory::open(folder, within);
  if (!dir) return posts;
  std::vector<Entry> entries = markdown_entries(dir->names());
  if (control) control->found += entries.size();
  if (limit) {
    std::ranges::sort(entries, {}, &Entry::text_name);
    if (entries.size() > *limit) entries.resize(*limit);
  }
  for (Entry& entry : entries) {
    if (control && control->stopped()) break;
    auto read =
        read_listed(*dir, entry.name, join_path(folder, entry.name), kLinkedInKeys, true, cache);
    if (control) ++control->read;
    if (!read) continue;
    posts.push_back(make_linkedin_post(std::move(*read), std::move(entry), list));
    if (control && tally) ++control->posts[*tally];
  }
  return posts;
}

}  // namespace

std::vector<LinkedInPost> list_linkedin_posts(const std::string& folder, const ListDefaults& list,
                                              ListCache* cache, const FolderBounds* within,
                                              ReadControl* control,
                                              std::optional<std::size_t> tally) {
  std::vector<LinkedInPost> posts =
      collect_linkedin_posts(folder, list, cache, within, control, tally);
  std::stable_sort(posts.begin(), posts.end(),
                   [](const LinkedInPost& a, const LinkedInPost& b) { return a.date > b.date; });
  return posts;
}

ListDefaults blog_list_of(const ProjectConfig& config, const std::string& project_folder,
                          const std::string& post_folder) {
  for (const char* lang : {"fr", "en"}) {
    const PostFolders folders = lang_paths(config, project_folder, lang);
    if (post_folder == folders.published && post_folder == folders.queue)
      return {.lang = lang, .published = true, .drafts_queued = true};
    if (post_folder == folders.published) return {.lang = lang, .published = true};
    if (post_folder == folders.queue) return {.lang = lang, .published = false};
  }
  return {};
}

namespace {

// The queue and published posts of one language. When both lists come from one folder, as
// in a Hugo site, the posts marked `draft: true` are the queue and the others are published.
std::pair<std::vector<Post>, std::vector<Post>> list_language(
    const ProjectConfig& config, const std::string& folder, std::string_view lang, ListCache* cache,
    const FolderBounds& within, ReadControl* control) {
  const PostFolders folders = lang_paths(config, folder, lang);
  const std::string shared_lang = languages_share_folders(config) ? std::string(lang) : "";
  const PostListing published{.subfolders = folders.published_subfolders, .lang = shared_lang};
  const ListDefaults in_queue{.lang = Lang(lang), .published = false};
  const ListDefaults in_published{.lang = Lang(lang), .published = true};
  if (folders.queue == folders.published) {
    const ListDefaults in_both{.lang = Lang(lang), .published = true, .drafts_queued = true};
    std::vector<Post> queue;
    std::vector<Post> blog;
    for (Post& post : list_posts(folders.published, published, in_both, cache, &within, control))
      (post.draft ? queue : blog).push_back(std::move(post));
    return {std::move(queue), std::move(blog)};
  }
  const PostListing queued{.subfolders = folders.queue_subfolders, .lang = shared_lang};
  // Each list has a folder of its own: its posts are counted as they are read.
  const auto tally = [&](Section section) {
    const auto number = list_number({.lang = Lang(lang), .section = section});
    if (control && number) control->counted[*number] = true;
    return number;
  };
  const auto queue_tally = tally(Section::Queue);
  const auto published_tally = tally(Section::Published);
  auto queue = std::async(std::launch::async, [&] {
    return list_posts(folders.queue, queued, in_queue, cache, &within, control, queue_tally);
  });
  std::vector<Post> blog = list_posts(folders.published, published, in_published, cache, &within,
                                      control, published_tally);
  return {queue.get(), std::move(blog)};
}

void read_linkedin_lists(ProjectPosts& posts, const std::string& folder, ListCache* cache,
                         const FolderBounds& within, ReadControl* control);

// The blog lists of a generator's site: every folder of both languages is read once, and
// the generator's rules say of each file whether it is a post, its language and whether it
// is published yet. A language's posts may lie in another language's folder (a Hugo file
// named `x.en.md` in the French content folder is English).
void read_site_lists(ProjectPosts& posts, const SiteRules& rules, const std::string& folder,
                     ListCache* cache, const FolderBounds& within, ReadControl* control) {
  struct Source {
    std::string path;
    std::string relative;
    bool subfolders = false;
    bool queue = false;
  };
  std::vector<Source> sources;
  const auto add = [&](std::string path, std::string relative, bool subfolders, bool queue) {
    for (Source& known : sources)
      if (known.path == path) {
        known.queue = known.queue && queue;
        known.subfolders = known.subfolders || subfolders;
        return;
      }
    sources.push_back({std::move(path), std::move(relative), subfolders, queue});
  };
  for (const char* lang : kListLanguages) {
    const PostFolders folders = lang_paths(posts.config, folder, lang);
    const LangPaths relative = relative_lang_paths(posts.config, folder, lang);
    const bool separate = folders.queue != folders.published;
    add(folders.published, relative.blog, folders.published_subfolders, false);
    if (separate) add(folders.queue, relative.queue, folders.queue_subfolders, true);
  }
  // The lists are sorted before they are kept: [language][queue, published].
  std::array<std::array<std::vector<Post>, 2>, std::size(kListLanguages)> lists;
  for (const Source& source : sources) {
    const PostListing listing{.subfolders = source.subfolders, .any_markdown = true};
    const ListDefaults defaults{.lang = "fr", .published = !source.queue};
    for (Post& post : list_posts(source.path, listing, defaults, cache, &within, control)) {
      const bool placed = rules.place(post, source.relative, source.queue);
      post.site.reset();
      if (!placed) continue;
      const auto lang = std::ranges::find(kListLanguages, post.lang);
      if (lang == std::end(kListLanguages)) continue;
      lists[lang - std::begin(kListLanguages)][post.draft ? 0 : 1].push_back(std::move(post));
    }
  }
  for (std::size_t lang = 0; lang < lists.size(); ++lang)
    for (const Section section : {Section::Queue, Section::Published}) {
      std::vector<Post>& list = lists[lang][section == Section::Queue ? 0 : 1];
      std::ranges::stable_sort(list, {}, &Post::file_name);
      posts.blog(kListLanguages[lang], section) = std::move(list);
    }
}

}  // namespace

void take_list_placement(const ProjectPosts& posts, Post& post) {
  if (posts.site == SiteGenerator::None) return;
  for (const char* lang : kListLanguages)
    for (const Section section : {Section::Queue, Section::Published})
      for (std::size_t i = 0, n = posts.blog(lang, section).size(); i < n; ++i) {
        const BlogPosts::Row listed = posts.blog(lang, section).row(i);
        if (listed.folder() == post.folder && listed.file_name() == post.file_name) {
          post.lang = listed.lang();
          post.status = listed.status();
          post.draft = listed.draft();
          post.date = listed.date();
          post.title = listed.title();
          post.pair_name = listed.pair_name();
          return;
        }
      }
}

void read_project_lists(ProjectPosts& posts, const std::string& folder, ListCache* cache,
                        ReadControl* control) {
  const ProjectConfig& config = posts.config;
  const FolderBounds within(folder);
  const auto rules = site_rules(folder);
  posts.site = rules ? rules->generator() : SiteGenerator::None;
  // Every folder is read on a thread of its own: most of the time goes to asking the
  // system about each file, and to reading its front matter.
  auto linkedin = std::async(std::launch::async,
                             [&] { read_linkedin_lists(posts, folder, cache, within, control); });
  if (rules) {
    read_site_lists(posts, *rules, folder, cache, within, control);
    linkedin.get();
    return;
  }
  auto french = std::async(std::launch::async, [&] {
    return list_language(config, folder, "fr", cache, within, control);
  });
  std::tie(posts.blog("en", Section::Queue), posts.blog("en", Section::Published)) =
      list_language(config, folder, "en", cache, within, control);
  std::tie(posts.blog("fr", Section::Queue), posts.blog("fr", Section::Published)) = french.get();
  linkedin.get();
}

namespace {

void read_linkedin_lists(ProjectPosts& posts, const std::string& folder, ListCache* cache,
                         const FolderBounds& within, ReadControl* control) {
  std::vector<std::future<void>> lists;
  for (const ContentFolder& where : content_folders(posts.config, folder)) {
    if (where.key.workspace != AppMode::LinkedIn) continue;
    const auto tally = list_number(where.key);
    if (control && tally) control->counted[*tally] = true;
    lists.push_back(std::async(std::launch::async, [&posts, where, cache, &within, control, tally] {
      const ListDefaults defaults{.lang = where.key.lang,
                                  .published = where.key.section == Section::Published};
      posts.linkedin(where.key.lang, where.key.section) =
          list_linkedin_posts(where.path, defaults, cache, &within, control, tally);
    }));
  }
  for (auto& list : lists) list.get();
}

}  // namespace

std::optional<std::size_t> list_number(const ListKey& key) {
  const std::size_t language = key.lang == "fr" ? 0 : key.lang == "en" ? 1 : kListCount;
  if (language == kListCount) return std::nullopt;
  return (key.workspace == AppMode::LinkedIn ? 4 : 0) + language * 2 +
         (key.section == Section::Published ? 1 : 0);
}

FirstRows read_first_rows(ProjectPosts& posts, const std::string& folder, std::size_t count) {
  FirstRows first;
  // A generator's rules place a post by what the other files say too, and a folder that
  // holds two lists is told apart by what each file says: only a whole read can tell.
  if (site_rules(folder) || languages_share_folders(posts.config)) return first;
  const FolderBounds within(folder);
  ReadControl counted;
  std::vector<std::future<void>> lists;
  for (const ContentFolder& where : content_folders(posts.config, folder)) {
    const auto number = list_number(where.key);
    if (!number || where.subfolders) continue;
    const PostFolders folders = lang_paths(posts.config, folder, where.key.lang);
    if (where.key.workspace == AppMode::Blog && folders.queue == folders.published) continue;
    first.known[*number] = true;
    const ListDefaults defaults{.lang = where.key.lang,
                                .published = where.key.section == Section::Published};
    lists.push_back(std::async(std::launch::async, [&, where, defaults] {
      if (where.key.workspace == AppMode::LinkedIn) {
        std::vector<LinkedInPost> read = collect_linkedin_posts(
            where.path, defaults, nullptr, &within, &counted, std::nullopt, count);
        std::ranges::stable_sort(read, std::ranges::greater{}, &LinkedInPost::date);
        for (LinkedInPost& post : read)
          posts.linkedin(where.key.lang, where.key.section).push_back(std::move(post));
        return;
      }
      if (const auto dir = Directory::open(where.path, &within)) {
        std::vector<Post> read;
        collect_posts(*dir, {}, 0, where.path, {}, defaults, nullptr, read, &counted, std::nullopt,
                      count);
        for (Post& post : read)
          posts.blog(where.key.lang, where.key.section).push_back(std::move(post));
      }
    }));
  }
  for (auto& list : lists) list.get();
  first.found = counted.found;
  return first;
}

namespace {

// One of the lists of a project, as the folder of a changed file names it.
struct ListSlot {
  ListKey key;
  ListDefaults defaults;
  std::string folder;
};

// The list whose folder holds `path` directly; nothing when no list does, when more than one
// does, or when the lists of that folder are told apart by what its files say.
std::optional<ListSlot> slot_of(const ProjectPosts& posts, const std::string& project_folder,
                                const std::string& path) {
  const ProjectConfig& config = posts.config;
  const std::string_view parent = path_parent(path);
  const std::string name(path_file_name(path));
  if (file_extension(name) != "md" || is_section_page(name)) return std::nullopt;
  std::optional<ListSlot> found;
  for (ContentFolder& where : content_folders(config, project_folder)) {
    if (parent != where.path) continue;
    if (found) return std::nullopt;
    const bool published = where.key.section == Section::Published;
    found = ListSlot{.key = where.key,
                     .defaults = {.lang = where.key.lang, .published = published},
                     .folder = std::move(where.path)};
  }
  // A generator's rules place a post by what the other files say too (a bundle, the
  // language of its name).
  if (found && found->key.workspace == AppMode::Blog &&
      (languages_share_folders(config) || posts.site != SiteGenerator::None))
    return std::nullopt;
  return found;
}

// The orders the lists are kept in, by a key of a post or of a row in place: blog posts by
// file name, LinkedIn posts newest first.
struct ByFileName {
  static std::string_view key(const Post& post) { return post.file_name; }
  static std::string_view key(const BlogPosts::Row& row) { return row.file_name(); }
  static bool before(std::string_view a, std::string_view b) { return a < b; }
};
struct NewestFirst {
  static std::string_view key(const LinkedInPost& post) { return post.date; }
  static std::string_view key(const LinkedInPosts::Row& row) { return row.date(); }
  static bool before(std::string_view a, std::string_view b) { return a > b; }
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// The posts at `paths` of one list read again (nothing for a file that is gone) and merged
// into it in one pass, whatever their number: a post read again keeps its place while its
// sort key is unchanged, and any other takes the place after its equals. The list is in
// `Order`; its other rows are copied as they are.
template <class Order, class Fields, class Read>
void merge_into(CompactList<Fields>& list, const std::vector<std::string>& paths, Read read) {
  using P = typename Fields::Record;
  // A path given twice is read once; the reads keep the order of the paths.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> at;
  std::vector<std::optional<P>> fresh;
  for (const std::string& path : paths)
    if (at.try_emplace(std::string(path_file_name(path)), fresh.size()).second)
      fresh.push_back(read(path));
  // The rows kept, in order: a row of the list, or a post read again in its place.
  struct Kept {
    std::size_t row = 0;
    std::optional<std::size_t> again;
  };
  std::vector<Kept> kept;
  kept.reserve(list.size() + fresh.size());
  std::vector<bool> in_place(fresh.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto listed = list.row(i);
    const auto it = at.find(listed.name_on_disk());
    if (it == at.end()) {
      kept.push_back({i, std::nullopt});
      continue;
    }
    if (fresh[it->second] && !in_place[it->second] &&
        Order::key(*fresh[it->second]) == Order::key(listed)) {
      kept.push_back({i, it->second});
      in_place[it->second] = true;
    }
  }
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    if (fresh[i] && !in_place[i]) added.push_back(i);
  // Several posts of one key keep the order of their paths, as one by one they would.
  std::stable_sort(added.begin(), added.end(), [&](std::size_t a, std::size_t b) {
    return Order::before(Order::key(*fresh[a]), Order::key(*fresh[b]));
  });
  CompactList<Fields> merged;
  merged.reserve(kept.size() + added.size());
  auto next = added.begin();
  for (const Kept& row : kept) {
    const std::string_view key =
        row.again ? Order::key(*fresh[*row.again]) : Order::key(list.row(row.row));
    for (; next != added.end() && Order::before(Order::key(*fresh[*next]), key); ++next)
      merged.push_back(std::move(*fresh[*next]));
    if (row.again)
      merged.push_back(std::move(*fresh[*row.again]));
    else
      merged.push_back(list, row.row);
  }
  for (; next != added.end(); ++next) merged.push_back(std::move(*fresh[*next]));
  merged.shrink_to_fit();
  list = std::move(merged);
}

// Reads the posts at `paths` again into the list of `slot`, or drops them there when gone.
void update_slot(ProjectPosts& posts, const ListSlot& slot, const std::vector<std::string>& paths,
                 const FolderBounds& within) {
  if (slot.key.workspace == AppMode::Blog) {
    const auto read = [&](const std::string& path) {
      auto post = read_post(path, slot.defaults, &within);
      if (post) {
        post->raw.clear();
        post->body.clear();
        post->social.reset();
        post->listed_only = true;
        post->folder = slot.folder;
      }
      return post;
    };
    merge_into<ByFileName>(posts.blog(slot.key.lang, slot.key.section), paths, read);
    return;
  }
  merge_into<NewestFirst>(
      posts.linkedin(slot.key.lang, slot.key.section), paths,
      [&](const std::string& path) { return read_linkedin_post(path, slot.defaults, &within); });
}

}  // namespace

bool lists_can_follow(const ProjectPosts& posts, const std::string& project_folder,
                      std::span<const std::string> paths) {
  return std::ranges::all_of(paths, [&](const std::string& path) {
    return slot_of(posts, project_folder, path).has_value();
  });
}

bool update_listed_posts(ProjectPosts& posts, const std::string& project_folder,
                         std::span<const std::string> paths) {
  // The paths by list, so that each list is merged once.
  std::map<ListKey, std::pair<ListSlot, std::vector<std::string>>> by_list;
  for (const std::string& path : paths) {
    auto slot = slot_of(posts, project_folder, path);
    if (!slot) return false;
    const ListKey key = slot->key;
    by_list.try_emplace(key, std::move(*slot), std::vector<std::string>{})
        .first->second.second.push_back(path);
  }
  const FolderBounds within(project_folder);
  for (const auto& [key, list] : by_list) update_slot(posts, list.first, list.second, within);
  posts.pairs.index.reset();
  return true;
}

}  // namespace quillmoor
