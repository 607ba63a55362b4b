#include "state/project/shown_lists.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <string_view>

#include "state/disk/files.h"
#include "state/project/binary_records.h"
#include "state/project/content_folders.h"

namespace quillmoor {

namespace {

// The first bytes of the file; a change of the layout changes the number.
constexpr std::string_view kMagic = "quillmoor shown lists 2\n";
// No list holds more posts than this; more means a damaged file.
constexpr std::uint32_t kMaxPosts = 50'000'000;

std::string file_of(const std::string& cache_folder, const std::string& project_folder) {
  return join_path(cache_folder, fmt::format("shown-{:016x}.bin", content_hash(project_folder)));
}

// What the file must begin with to be taken: the project, the cache file's write and every
// folder the lists are read from, with how.
std::string header(const std::string& project_folder, std::uint64_t generation,
                   const ProjectConfig& config) {
  std::string out(kMagic);
  put_text(out, project_folder);
  put_u64(out, generation);
  std::string folders;
  for (const ContentFolder& where : content_folders(config, project_folder))
    folders += fmt::format("{} {} {} {} {}\n", where.key.workspace == AppMode::Blog ? 'b' : 'l',
                           where.key.lang, where.key.section == Section::Queue ? 'q' : 'p',
                           where.subfolders ? 's' : '-', where.path);
  if (languages_share_folders(config)) folders += "shared\n";
  put_text(out, folders);
  return out;
}

void put_post(std::string& out, const Post& post) {
  for (const std::string* text :
       {&post.file_name, &post.title, &post.description, &post.tags, &post.date, &post.lang,
        &post.status, &post.translation_key, &post.folder, &post.raw_file_name, &post.pair_name})
    put_text(out, *text);
  out.push_back(
      static_cast<char>((post.too_large ? 1 : 0) | (post.draft ? 2 : 0) | (post.titled ? 4 : 0)));
}

void put_post(std::string& out, const LinkedInPost& post) {
  for (const std::string* text : {&post.file_name, &post.topic, &post.lang, &post.status,
                                  &post.date, &post.body, &post.raw_file_name})
    put_text(out, *text);
  out.push_back(static_cast<char>(post.too_large ? 1 : 0));
}

Post read_post_record(RecordReader& in) {
  Post post;
  for (std::string* text :
       {&post.file_name, &post.title, &post.description, &post.tags, &post.date, &post.lang,
        &post.status, &post.translation_key, &post.folder, &post.raw_file_name, &post.pair_name})
    *text = in.text();
  const auto flags = in.number<std::uint8_t>();
  post.too_large = flags & 1;
  post.draft = flags & 2;
  post.titled = flags & 4;
  post.listed_only = true;
  return post;
}

LinkedInPost read_linkedin_record(RecordReader& in) {
  LinkedInPost post;
  for (std::string* text : {&post.file_name, &post.topic, &post.lang, &post.status, &post.date,
                            &post.body, &post.raw_file_name})
    *text = in.text();
  post.too_large = in.number<std::uint8_t>() & 1;
  return post;
}

template <class P, std::size_t N>
void put_lists(std::string& out, const std::array<std::vector<P>, N>& lists) {
  for (const std::vector<P>& list : lists) {
    put_u32(out, static_cast<std::uint32_t>(list.size()));
    for (const P& post : list) put_post(out, post);
  }
}

template <class P, std::size_t N, class Read>
bool read_lists(RecordReader& in, std::array<std::vector<P>, N>& lists, Read read) {
  for (std::vector<P>& list : lists) {
    const auto count = in.number<std::uint32_t>();
    if (in.failed() || count > kMaxPosts) return false;
    list.clear();
    list.reserve(count);
    for (std::uint32_t i = 0; i < count && !in.failed(); ++i) list.push_back(read(in));
  }
  return !in.failed();
}

}  // namespace

void save_shown_lists(const std::string& cache_folder, const std::string& project_folder,
                      std::uint64_t generation, const ProjectPosts& posts) {
  if (cache_folder.empty() || generation == 0) return;
  const std::string file = file_of(cache_folder, project_folder);
  std::string out = header(project_folder, generation, posts.config);
  // The generator whose rules placed the posts, which says how the lists may follow a file.
  out.push_back(static_cast<char>(posts.site));
  // Kept for this very write of the cache and these folders: the lists are the same.
  if (read_file_start(file, out.size()) == out) return;
  put_lists(out, posts.blog_lists);
  put_lists(out, posts.linkedin_lists);
  if (auto written = write_file_atomic(file, out, 0600, ModeFilter::Exact); !written)
    spdlog::warn("Could not write the shown lists {}: {}", file, written.error().text);
}

bool read_shown_lists(const std::string& cache_folder, const std::string& project_folder,
                      std::uint64_t generation, ProjectPosts& posts) {
  if (cache_folder.empty() || generation == 0) return false;
  const std::string file = file_of(cache_folder, project_folder);
  const std::string expected = header(project_folder, generation, posts.config);
  if (read_file_start(file, expected.size()) != expected) return false;
  auto bytes = read_file(file);
  if (!bytes) return false;
  RecordReader in(*bytes, expected.size());
  ProjectPosts read;
  const auto site = in.number<std::uint8_t>();
  if (site > static_cast<std::uint8_t>(SiteGenerator::Jekyll) ||
      !read_lists(in, read.blog_lists, read_post_record) ||
      !read_lists(in, read.linkedin_lists, read_linkedin_record) || !in.done()) {
    spdlog::info("The shown lists {} are damaged; reading the lists", file);
    return false;
  }
  posts.site = static_cast<SiteGenerator>(site);
  posts.blog_lists = std::move(read.blog_lists);
  posts.linkedin_lists = std::move(read.linkedin_lists);
  posts.pairs.index.reset();
  return true;
}

}  // namespace quillmoor
