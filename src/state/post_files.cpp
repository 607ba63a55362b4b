/*
 * Creates post files under free names and turns drafts into published ones. Creation tries one
 * numbered name after another until an exclusive create succeeds, so an existing file is left
 * alone. Publishing rewrites the text in memory, creates the destination the same way and only
 * then removes the source.
 */
#include "state/post_files.h"

#include <fmt/format.h>

#include <cerrno>

#include "state/files.h"

namespace quillmoor {

namespace {

// Beyond this many variants of one name something else is wrong; the loop must end.
constexpr int kMaxNameVariants = 10000;

// File names hold at most 255 bytes on the usual file systems. A longer slug keeps its
// start, leaving room for a number and for the sidecar's ".social.json".
constexpr size_t kMaxStemBytes = 200;

std::string file_stem(std::string_view slug) {
  if (slug.empty()) return "untitled";
  if (slug.size() > kMaxStemBytes) {
    // If byte 200 continues a character, the cut steps back to that character's first byte: a
    // two-byte character at offsets 199 and 200 is dropped whole and 199 bytes remain.
    size_t cut = kMaxStemBytes;
    // Never cut a character in two.
    while ((static_cast<unsigned char>(slug[cut]) & 0xC0) == 0x80) --cut;
    slug = slug.substr(0, cut);
    // A hyphen left at the cut would double up in numbered names, as in "word--2.md".
    if (slug.ends_with('-')) slug.remove_suffix(1);
  }
  return std::string(slug);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    // An empty search text would match at `pos` forever without advancing, so it counts as no
    // match.
    const size_t hit = from.empty() ? std::string_view::npos : text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the match in the source text, so a replacement that contains `from`
    // is not replaced again.
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<std::string_view> first_date_line(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // Leaving the carriage return out of the result lets a replacement of the line keep the file's
    // own line endings.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("date:")) return line;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Done check_file_name(std::string_view file_name) {
  if (!is_plain_file_name(file_name)) return fail("Invalid file name");
  return {};
}

Result<std::string> create_post_file(const std::string& folder, std::string_view slug,
                                     std::string_view content, SidecarRule rule) {
  const std::string stem = file_stem(slug);
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    const std::string name = n == 1 ? stem + ".md" : fmt::format("{}-{}.md", stem, n);
    const std::string path = join_path(folder, name);
    if (rule == SidecarRule::NameTaken && path_exists(sidecar_path(path))) continue;
    auto created = create_file_exclusive(path, content);
    if (!created) return std::unexpected(created.error());
    // False means the name is already taken, which moves on to the next number; a real error has
    // ended the search above.
    if (*created) return path;
  }
  return std::unexpected(os_error(EEXIST));
}

std::string published_text(std::string_view text, std::string_view today) {
  std::string out = replace_all(text, R"(status: "draft")", R"(status: "published")");
  if (const auto date_line = first_date_line(out)) {
    const std::string line(*date_line);
    out = replace_all(out, line, fmt::format(R"(date: "{}")", today));
  }
  return out;
}

Done move_to_published(const std::string& source, const std::string& destination,
                       std::string_view exists_text, std::string_view today) {
  auto text = read_text_file(source);
  if (!text) return std::unexpected(text.error());
  auto created = create_file_exclusive(destination, published_text(*text, today));
  if (!created) return std::unexpected(created.error());
  if (!*created) return fail(std::string(exists_text));
  // Removing the source comes last, so a failed write leaves the draft in place. If the removal
  // itself fails, both files exist and the caller gets the error.
  return remove_file(source);
}

}  // namespace quillmoor
