#include "state/project/shown_lists.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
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

// A blog post's record: its texts and words in the file's order, then its flags.
void put_post(std::string& out, const BlogPosts::Row& post) {
  for (const std::string_view text :
       {post.file_name(), post.title(), post.description(), post.tags(), post.date(),
        std::string_view(post.lang()), std::string_view(post.status()), post.translation_key(),
        std::string_view(post.folder()), post.raw_file_name(), post.pair_name()})
    put_text(out, text);
  out.push_back(static_cast<char>((post.too_large() ? 1 : 0) | (post.draft() ? 2 : 0) |
                                  (post.titled() ? 4 : 0)));
}

void put_post(std::string& out, const LinkedInPosts::Row& post) {
  for (const std::string_view text :
       {post.file_name(), post.topic(), std::string_view(post.lang()),
        std::string_view(post.status()), post.date(), post.body(), post.raw_file_name()})
    put_text(out, text);
  out.push_back(static_cast<char>(post.too_large() ? 1 : 0));
}

// The texts of a record are the first `Texts` of these, in this order, and the flags follow.
constexpr std::size_t kPostTexts = 11;
constexpr std::size_t kLinkedInTexts = 7;

void add_record(BlogPosts& list, const std::array<std::string_view, kPostTexts>& texts,
                std::uint8_t flags) {
  const auto& [file_name, title, description, tags, date, lang, status, translation_key, folder,
               raw_file_name, pair_name] = texts;
  constexpr std::uint8_t kListedOnly = 8;
  list.push_row(
      {file_name, title, description, tags, date, translation_key, pair_name, raw_file_name},
      {lang, status, folder}, static_cast<std::uint8_t>((flags & 7) | kListedOnly));
}

void add_record(LinkedInPosts& list, const std::array<std::string_view, kLinkedInTexts>& texts,
                std::uint8_t flags) {
  const auto& [file_name, topic, lang, status, date, body, raw_file_name] = texts;
  list.push_row({file_name, topic, date, body, raw_file_name}, {lang, status}, flags & 1);
}

template <class List, std::size_t N>
void put_lists(std::string& out, const std::array<List, N>& lists) {
  for (const List& list : lists) {
    put_u32(out, static_cast<std::uint32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) put_post(out, list.row(i));
  }
}

// Reads each list straight into its compact form. A first pass over a list's records
// measures their texts, so that the list takes exactly the room it needs.
template <std::size_t Texts, class List, std::size_t N>
bool read_lists(RecordReader& in, const MappedFile& file, std::array<List, N>& lists) {
  const std::string_view bytes = file.bytes();
  for (List& list : lists) {
    const auto count = in.number<std::uint32_t>();
    if (in.failed() || count > kMaxPosts) return false;
    RecordReader measure(bytes, in.at());
    std::size_t texts = 0;
    for (std::uint32_t i = 0; i < count && !measure.failed(); ++i) {
      for (std::size_t k = 0; k < Texts; ++k) texts += measure.text().size();
      measure.number<std::uint8_t>();
    }
    if (measure.failed()) return false;
    list.clear();
    list.reserve(count, texts);
    std::array<std::string_view, Texts> record;
    for (std::uint32_t i = 0; i < count; ++i) {
      for (std::string_view& text : record) text = in.text();
      add_record(list, record, in.number<std::uint8_t>());
    }
    file.release_before(in.at());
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
  const MappedFile mapped(file);
  const std::string_view bytes = mapped.bytes();
  if (!bytes.starts_with(expected)) return false;
  RecordReader in(bytes, expected.size());
  ProjectPosts read;
  const auto site = in.number<std::uint8_t>();
  if (site > static_cast<std::uint8_t>(SiteGenerator::Jekyll) ||
      !read_lists<kPostTexts>(in, mapped, read.blog_lists) ||
      !read_lists<kLinkedInTexts>(in, mapped, read.linkedin_lists) || !in.done()) {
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
