#include "state/post_reader.h"

#include <algorithm>
#include <array>

#include "state/files.h"
#include "state/front_matter.h"
#include "state/json_fields.h"
#include "state/post_files.h"
#include "state/post_names.h"
#include "state/project_config.h"
#include "state/text.h"

namespace quillmoor {

namespace {

std::string text_or(const std::optional<std::string_view>& value, std::string_view fallback) {
  return std::string(value ? *value : fallback);
}

// Larger files are listed by name only: no post comes near this, and reading one on every
// reload of the lists would stall them.
constexpr uint64_t kMaxPostSize = uint64_t{16} << 20;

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
};

// Nothing for an entry that is not a regular file (a folder, or a device behind a link,
// which is never opened) or that cannot be read as UTF-8 text.
std::optional<PostText> read_post_text(const Directory& dir, const std::string& name) {
  const auto size = dir.regular_file_size(name.c_str());
  if (!size) return std::nullopt;
  if (*size > kMaxPostSize) return PostText{.text = {}, .too_large = true};
  auto text = dir.read_text(name.c_str());
  if (!text) return std::nullopt;
  return PostText{.text = std::move(*text)};
}

// Reads what both kinds of post hold alike into `post` and returns every field of `keys`,
// whose last three must be "date", "lang" and "status". The fields are views into `text`.
template <class P, size_t N>
std::array<std::optional<std::string_view>, N> read_shared_fields(
    P& post, std::string_view text, Entry entry, const std::array<std::string_view, N>& keys) {
  static_assert(N >= 3);
  std::array<std::optional<std::string_view>, N> fields;
  if (entry.name != entry.text_name) post.raw_file_name = std::move(entry.name);
  post.file_name = std::move(entry.text_name);
  if (post.too_large) return fields;
  const auto [front_matter, body] = split_front_matter(text);
  fields = front_matter_fields(front_matter, keys);
  post.date = text_or(fields[N - 3], "");
  post.lang = text_or(fields[N - 2], "fr");
  post.status = text_or(fields[N - 1], "draft");
  post.body = std::string(body);
  return fields;
}

Post make_post(PostText read, Entry entry, const std::string& folder,
               std::optional<SocialPosts> social) {
  static constexpr std::array<std::string_view, 7> kKeys{
      "title", "description", "translationKey", "draft", "date", "lang", "status"};
  Post post;
  post.too_large = read.too_large;
  const auto fields = read_shared_fields(post, read.text, std::move(entry), kKeys);
  post.title = text_or(fields[0], shown_name(post.file_name));
  post.description = text_or(fields[1], "");
  post.translation_key = text_or(fields[2], "");
  post.draft = fields[3] == "true";
  post.social = std::move(social);
  post.folder = folder;
  post.raw = std::move(read.text);  // last: the fields are views into it
  return post;
}

LinkedInPost make_linkedin_post(const PostText& read, Entry entry) {
  static constexpr std::array<std::string_view, 4> kKeys{"topic", "date", "lang", "status"};
  LinkedInPost post;
  post.too_large = read.too_large;
  const auto fields = read_shared_fields(post, read.text, std::move(entry), kKeys);
  post.topic = text_or(fields[0], post.file_name);
  return post;
}

std::vector<Entry> markdown_entries(const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  for (const std::string& name : names)
    if (file_extension(name) == "md") entries.push_back(entry_named(name));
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
std::optional<std::pair<Directory, Entry>> open_entry(const std::string& path) {
  const std::string_view parent = path_parent(path);
  auto dir = Directory::open(parent.empty() ? std::string(".") : std::string(parent));
  if (!dir) return std::nullopt;
  return std::pair{std::move(*dir), entry_named(std::string(path_file_name(path)))};
}

}  // namespace

std::optional<SocialPosts> parse_social_sidecar(std::string_view json) {
  auto posts = read_social_posts(json, DuplicateKeys::LastWins);
  if (!posts) return std::nullopt;
  return std::move(*posts);
}

std::optional<Post> read_post(const std::string& path) {
  auto opened = open_entry(path);
  if (!opened) return std::nullopt;
  auto& [dir, entry] = *opened;
  auto read = read_post_text(dir, entry.name);
  if (!read) return std::nullopt;
  std::optional<SocialPosts> social;
  if (!read->too_large) social = read_sidecar(dir, entry.name);
  return make_post(std::move(*read), std::move(entry), std::string(path_parent(path)),
                   std::move(social));
}

namespace {

// Reads the posts of `dir`, which is `prefix` inside the listed `folder`, and of its
// subfolders when the listing asks. Every entry is read once.
void collect_posts(const Directory& dir, const Entry& prefix, int depth, const std::string& folder,
                   const PostListing& listing, std::vector<Post>& posts) {
  std::vector<std::string> names = dir.names();
  std::vector<Entry> entries = markdown_entries(names);
  // A subfolder holding `index.md` is one post, whatever else it holds.
  const bool bundle = depth > 0 && std::ranges::any_of(entries, [](const Entry& entry) {
                        return is_bundle_index(entry.text_name);
                      });
  keep_posts(entries, listing, bundle);
  // Reading in name order yields a flat list already sorted.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.text_name < b.text_name; });
  // Only a name that is listed can hold a sidecar, which spares a failed open per post.
  std::sort(names.begin(), names.end());
  posts.reserve(posts.size() + entries.size());
  for (Entry& entry : entries) {
    auto read = read_post_text(dir, entry.name);
    if (!read) continue;
    std::optional<SocialPosts> social;
    if (!read->too_large &&
        std::binary_search(names.begin(), names.end(), sidecar_path(entry.name)))
      social = read_sidecar(dir, entry.name);
    Entry named{prefix.name + entry.name, prefix.text_name + entry.text_name};
    posts.push_back(make_post(std::move(*read), std::move(named), folder, std::move(social)));
  }
  if (!listing.subfolders || bundle || depth >= kMaxPostFolderDepth) return;
  for (const std::string& name : names) {
    if (file_extension(name) == "md") continue;
    if (const auto sub = dir.open_folder(name.c_str())) {
      const Entry inner = entry_named(name);
      collect_posts(*sub,
                    {prefix.name + inner.name + "/", prefix.text_name + inner.text_name + "/"},
                    depth + 1, folder, listing, posts);
    }
  }
}

}  // namespace

std::vector<Post> list_posts(const std::string& folder, const PostListing& listing) {
  std::vector<Post> posts;
  const auto dir = Directory::open(folder);
  if (!dir) return posts;
  collect_posts(*dir, {}, 0, folder, listing, posts);
  if (listing.subfolders)
    std::stable_sort(posts.begin(), posts.end(),
                     [](const Post& a, const Post& b) { return a.file_name < b.file_name; });
  return posts;
}

std::optional<LinkedInPost> read_linkedin_post(const std::string& path) {
  auto opened = open_entry(path);
  if (!opened) return std::nullopt;
  auto& [dir, entry] = *opened;
  const auto read = read_post_text(dir, entry.name);
  if (!read) return std::nullopt;
  return make_linkedin_post(*read, std::move(entry));
}

std::vector<LinkedInPost> list_linkedin_posts(const std::string& folder) {
  std::vector<LinkedInPost> posts;
  const auto dir = Directory::open(folder);
  if (!dir) return posts;
  for (Entry& entry : markdown_entries(dir->names())) {
    if (const auto read = read_post_text(*dir, entry.name))
      posts.push_back(make_linkedin_post(*read, std::move(entry)));
  }
  std::stable_sort(posts.begin(), posts.end(),
                   [](const LinkedInPost& a, const LinkedInPost& b) { return a.date > b.date; });
  return posts;
}

namespace {

// The queue and published posts of one language. When both lists come from one folder, as
// in a Hugo site, the posts marked `draft: true` are the queue and the others are published.
std::pair<std::vector<Post>, std::vector<Post>> list_language(const ProjectConfig& config,
                                                              const std::string& folder,
                                                              std::string_view lang) {
  const PostFolders folders = lang_paths(config, folder, lang);
  const std::string shared_lang = languages_share_folders(config) ? std::string(lang) : "";
  const PostListing published{.subfolders = folders.published_subfolders, .lang = shared_lang};
  if (folders.queue == folders.published) {
    std::vector<Post> queue;
    std::vector<Post> blog;
    for (Post& post : list_posts(folders.published, published))
      (post.draft ? queue : blog).push_back(std::move(post));
    return {std::move(queue), std::move(blog)};
  }
  const PostListing queued{.subfolders = folders.queue_subfolders, .lang = shared_lang};
  return {list_posts(folders.queue, queued), list_posts(folders.published, published)};
}

}  // namespace

ProjectPosts load_project(const std::string& folder) {
  const ProjectConfig config = load_project_config(folder);
  remove_stale_post_temporaries(folder, config);
  const PostFolders fr_linkedin = linkedin_dirs(folder, "fr");
  const PostFolders en_linkedin = linkedin_dirs(folder, "en");
  ProjectPosts posts;
  posts.config = config;
  std::tie(posts.fr_queue, posts.fr_blog) = list_language(config, folder, "fr");
  std::tie(posts.en_queue, posts.en_blog) = list_language(config, folder, "en");
  posts.fr_linkedin_queue = list_linkedin_posts(fr_linkedin.queue);
  posts.en_linkedin_queue = list_linkedin_posts(en_linkedin.queue);
  posts.fr_linkedin_published = list_linkedin_posts(fr_linkedin.published);
  posts.en_linkedin_published = list_linkedin_posts(en_linkedin.published);
  return posts;
}

}  // namespace quillmoor
