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

// Reads what both kinds of post hold alike into `post` and returns every field of `keys`,
// whose last three must be "date", "lang" and "status". The fields are views into `text`.
template <class P, size_t N>
std::array<std::optional<std::string_view>, N> read_shared_fields(
    P& post, std::string_view text, std::string file_name,
    const std::array<std::string_view, N>& keys) {
  static_assert(N >= 3);
  const auto [front_matter, body] = split_front_matter(text);
  const auto fields = front_matter_fields(front_matter, keys);
  post.date = text_or(fields[N - 3], "");
  post.lang = text_or(fields[N - 2], "fr");
  post.status = text_or(fields[N - 1], "draft");
  post.body = std::string(body);
  post.file_name = std::move(file_name);
  return fields;
}

Post make_post(std::string text, std::string file_name, const std::string& folder,
               std::optional<SocialPosts> social) {
  static constexpr std::array<std::string_view, 5> kKeys{"title", "description", "date", "lang",
                                                         "status"};
  Post post;
  const auto fields = read_shared_fields(post, text, std::move(file_name), kKeys);
  post.title = text_or(fields[0], post.file_name);
  post.description = text_or(fields[1], "");
  post.social = std::move(social);
  post.folder = folder;
  post.raw = std::move(text);  // last: the fields are views into it
  return post;
}

LinkedInPost make_linkedin_post(const std::string& text, std::string file_name) {
  static constexpr std::array<std::string_view, 4> kKeys{"topic", "date", "lang", "status"};
  LinkedInPost post;
  const auto fields = read_shared_fields(post, text, std::move(file_name), kKeys);
  post.topic = text_or(fields[0], post.file_name);
  return post;
}

bool is_markdown(std::string_view name) {
  return file_extension(name) == "md";
}

// The Markdown entries of a folder with their names as text, in listing order.
struct Entry {
  std::string name;  // as listed
  std::string text_name;
};

std::vector<Entry> markdown_entries(const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  for (const std::string& name : names)
    if (is_markdown(name)) entries.push_back({name, to_valid_utf8(name)});
  return entries;
}

}  // namespace

std::optional<SocialPosts> parse_social_sidecar(std::string_view json) {
  auto posts = read_social_posts(json, DuplicateKeys::LastWins);
  if (!posts) return std::nullopt;
  return std::move(*posts);
}

std::optional<Post> read_post(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  std::optional<SocialPosts> social;
  if (auto sidecar = read_text_file(sidecar_path(path))) social = parse_social_sidecar(*sidecar);
  return make_post(std::move(*text), to_valid_utf8(path_file_name(path)),
                   std::string(path_parent(path)), std::move(social));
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
    auto text = dir->read_text(entry.name.c_str());
    if (!text) continue;
    std::optional<SocialPosts> social;
    const std::string sidecar = sidecar_path(entry.name);
    if (std::binary_search(names.begin(), names.end(), sidecar)) {
      if (auto json = dir->read_text(sidecar.c_str())) social = parse_social_sidecar(*json);
    }
    posts.push_back(
        make_post(std::move(*text), std::move(entry.text_name), folder, std::move(social)));
  }
  return posts;
}

std::optional<LinkedInPost> read_linkedin_post(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  return make_linkedin_post(*text, to_valid_utf8(path_file_name(path)));
}

std::vector<LinkedInPost> list_linkedin_posts(const std::string& folder) {
  std::vector<LinkedInPost> posts;
  const auto dir = Directory::open(folder);
  if (!dir) return posts;
  for (Entry& entry : markdown_entries(dir->names())) {
    if (auto text = dir->read_text(entry.name.c_str()))
      posts.push_back(make_linkedin_post(*text, std::move(entry.text_name)));
  }
  std::stable_sort(posts.begin(), posts.end(),
                   [](const LinkedInPost& a, const LinkedInPost& b) { return a.date > b.date; });
  return posts;
}

ProjectPosts load_project(const std::string& folder) {
  const ProjectConfig config = load_project_config(folder);
  remove_stale_post_temporaries(folder, config);
  const auto [fr_queue, fr_blog] = lang_paths(config, folder, "fr");
  const auto [en_queue, en_blog] = lang_paths(config, folder, "en");
  const auto [fr_linkedin_queue, fr_linkedin_published] = linkedin_dirs(folder, "fr");
  const auto [en_linkedin_queue, en_linkedin_published] = linkedin_dirs(folder, "en");
  ProjectPosts posts;
  posts.config = config;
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
