#include "state/post_reader.h"

#include <algorithm>
#include <array>

#include "state/files.h"
#include "state/front_matter.h"
#include "state/json_fields.h"
#include "state/post_files.h"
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
  post.title = text_or(fields[0], post.file_name);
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

std::vector<Post> list_posts(const std::string& folder) {
  std::vector<Post> posts;
  const auto dir = Directory::open(folder);
  if (!dir) return posts;
  std::vector<std::string> names = dir->names();
  std::vector<Entry> entries = markdown_entries(names);
  // Reading in name order yields the list already sorted.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.text_name < b.text_name; });
  // Only a name that is listed can hold a sidecar, which spares a failed open per post.
  std::sort(names.begin(), names.end());
  posts.reserve(entries.size());
  for (Entry& entry : entries) {
    auto read = read_post_text(*dir, entry.name);
    if (!read) continue;
    std::optional<SocialPosts> social;
    if (!read->too_large &&
        std::binary_search(names.begin(), names.end(), sidecar_path(entry.name)))
      social = read_sidecar(*dir, entry.name);
    posts.push_back(make_post(std::move(*read), std::move(entry), folder, std::move(social)));
  }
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

ProjectPosts load_project(const std::string& folder) {
  LoadedProjectConfig loaded = load_project_config_reported(folder);
  const ProjectConfig& config = loaded.config;
  remove_stale_post_temporaries(folder, config);
  const auto [fr_queue, fr_blog] = lang_paths(config, folder, "fr");
  const auto [en_queue, en_blog] = lang_paths(config, folder, "en");
  const auto [fr_linkedin_queue, fr_linkedin_published] = linkedin_dirs(folder, "fr");
  const auto [en_linkedin_queue, en_linkedin_published] = linkedin_dirs(folder, "en");
  ProjectPosts posts;
  posts.config = config;
  posts.project_file = std::move(loaded.report);
  posts.fr_queue = list_posts(fr_queue);
  posts.en_queue = list_posts(en_queue);
  posts.fr_blog = list_posts(fr_blog);
  posts.en_blog = list_posts(en_blog);
  posts.fr_linkedin_queue = list_linkedin_posts(fr_linkedin_queue);
  posts.en_linkedin_queue = list_linkedin_posts(en_linkedin_queue);
  posts.fr_linkedin_published = list_linkedin_posts(fr_linkedin_published);
  posts.en_linkedin_published = list_linkedin_posts(en_linkedin_published);
  return posts;
}

}  // namespace quillmoor
