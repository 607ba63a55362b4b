#include "state/post_reader.h"

#include <algorithm>
#include <array>

#include "state/files.h"
#include "state/json_fields.h"
#include "state/project_config.h"

namespace quillmoor {

namespace {

std::pair<std::string_view, std::string_view> split_view(std::string_view text) {
  if (text.starts_with("---")) {
    const std::string_view rest = text.substr(3);
    if (const size_t fence = rest.find("\n---"); fence != std::string_view::npos) {
      std::string_view body = rest.substr(fence + 4);
      body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));
      return {rest.substr(0, fence), body};
    }
  }
  return {{}, text};
}

// Byte length of the Unicode white space character that starts `s`, or 0.
size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 &&
      ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                               // U+2000..200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Byte length of the Unicode white space character that ends `s`, or 0.
size_t trailing_space(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (leading_space(s.substr(s.size() - len)) == len) return len;
  return 0;
}

std::string_view field_value(std::string_view rest) {
  while (const size_t n = leading_space(rest)) rest.remove_prefix(n);
  while (const size_t n = trailing_space(rest)) rest.remove_suffix(n);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return rest;
}

// One pass over the front matter finding the first line of each key.
template <size_t N>
std::array<std::optional<std::string_view>, N> find_fields(
    std::string_view front_matter, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> found;
  size_t missing = N;
  size_t pos = 0;
  while (missing > 0 && pos < front_matter.size()) {
    std::string_view line;
    const size_t end = front_matter.find('\n', pos);
    if (end == std::string_view::npos) {
      line = front_matter.substr(pos);
      pos = front_matter.size();
    } else {
      line = front_matter.substr(pos, end - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pos = end + 1;
    }
    for (size_t i = 0; i < N; ++i) {
      const std::string_view key = keys[i];
      if (!found[i] && line.size() > key.size() && line[key.size()] == ':' &&
          line.starts_with(key)) {
        found[i] = field_value(line.substr(key.size() + 1));
        --missing;
      }
    }
  }
  return found;
}

std::string text_or(const std::optional<std::string_view>& value, std::string_view fallback) {
  return std::string(value ? *value : fallback);
}

Post make_post(std::string text, std::string file_name, const std::string& folder,
               std::optional<SocialPosts> social) {
  static constexpr std::array<std::string_view, 5> kKeys{"title", "description", "date", "lang",
                                                         "status"};
  const auto [front_matter, body] = split_view(text);
  const auto fields = find_fields(front_matter, kKeys);
  Post post;
  post.title = text_or(fields[0], file_name);
  post.description = text_or(fields[1], "");
  post.date = text_or(fields[2], "");
  post.lang = text_or(fields[3], "fr");
  post.status = text_or(fields[4], "draft");
  post.body = std::string(body);
  post.file_name = std::move(file_name);
  post.social = std::move(social);
  post.folder = folder;
  post.raw = std::move(text);
  return post;
}

LinkedInPost make_linkedin_post(const std::string& text, std::string file_name) {
  static constexpr std::array<std::string_view, 4> kKeys{"topic", "date", "lang", "status"};
  const auto [front_matter, body] = split_view(text);
  const auto fields = find_fields(front_matter, kKeys);
  LinkedInPost post;
  post.topic = text_or(fields[0], file_name);
  post.date = text_or(fields[1], "");
  post.lang = text_or(fields[2], "fr");
  post.status = text_or(fields[3], "draft");
  post.body = std::string(body);
  post.file_name = std::move(file_name);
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
    if (is_markdown(name)) entries.push_back({name, to_utf8_lossy(name)});
  return entries;
}

}  // namespace

std::pair<std::string, std::string> split_front_matter(std::string_view text) {
  const auto [front_matter, body] = split_view(text);
  return {std::string(front_matter), std::string(body)};
}

std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key) {
  const auto found = find_fields(front_matter, std::array{key});
  if (!found[0]) return std::nullopt;
  return std::string(*found[0]);
}

std::optional<SocialPosts> parse_social_sidecar(std::string_view json) {
  auto fields = read_json_fields(json, {"linkedin", "twitter"});
  if (!fields || (*fields)[0].kind != JsonKind::String || (*fields)[1].kind != JsonKind::String)
    return std::nullopt;
  return SocialPosts{std::move((*fields)[0].text), std::move((*fields)[1].text)};
}

std::optional<Post> read_post(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  std::optional<SocialPosts> social;
  if (auto sidecar = read_text_file(sidecar_path(path))) social = parse_social_sidecar(*sidecar);
  return make_post(std::move(*text), to_utf8_lossy(path_file_name(path)),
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
  return make_linkedin_post(*text, to_utf8_lossy(path_file_name(path)));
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
