/*
 * Creates, publishes, trashes and restores the Markdown files of posts, together with the sidecar
 * that may lie beside each. Creating and restoring walk the same series of numbered names until
 * one is free, and report EEXIST when the series runs out. Publishing writes the rewritten text to
 * a new file before the old one is removed. No state is kept between calls: what the disk holds
 * decides each step, and failures come back as error values.
 */
#include "state/project/post_files.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "state/site/post_names.h"
#include "state/site/site_publish.h"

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
    // If byte 200 is the second byte of a two-byte character, the cut steps back to 199 and the
    // whole character is dropped.
    size_t cut = kMaxStemBytes;
    // Never cut a character in two.
    while ((static_cast<unsigned char>(slug[cut]) & 0xC0) == 0x80) --cut;
    slug = slug.substr(0, cut);
    // Otherwise a numbered variant of a slug cut just after a hyphen would read "--2.md".
    if (slug.ends_with('-')) slug.remove_suffix(1);
  }
  return std::string(slug);
}

// The name of the `n`th post of one stem: "stem.md", "stem-2.md", "stem-3.md", ...
std::string variant_name(std::string_view stem, int n) {
  return n == 1 ? fmt::format("{}.md", stem) : fmt::format("{}-{}.md", stem, n);
}

}  // namespace

Done check_file_name(std::string_view file_name) {
  if (!is_plain_file_name(file_name)) return fail("Invalid file name");
  return {};
}

Done check_post_name(const std::string& folder, std::string_view file_name, bool subfolders) {
  if (!subfolders) return check_file_name(file_name);
  if (!is_relative_inside(file_name)) return fail("Invalid file name");
  const std::string_view parent = path_parent(file_name);
  // A file directly in the folder has no parent part, so there is no subfolder to check for links.
  if (!parent.empty() && !check_content_folder(folder, parent)) return fail("Invalid file name");
  return {};
}

Result<std::string> create_post_file(const std::string& folder, std::string_view slug,
                                     std::string_view content, SidecarRule rule) {
  const std::string stem = file_stem(slug);
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    const std::string path = join_path(folder, variant_name(stem, n));
    if (rule == SidecarRule::NameTaken && path_exists(sidecar_path(path))) continue;
    // Creating is itself the test for a free name: false means the name is taken and the loop
    // tries the next number, while an error ends it at once.
    auto created = create_file_exclusive(path, content);
    if (!created) return std::unexpected(created.error());
    if (*created) return path;
  }
  return std::unexpected(os_error(EEXIST));
}

std::string published_text(std::string_view text, std::string_view today) {
  const std::string date = fmt::format("\"{}\"", today);
  // The callback ignores its argument and returns the same quoted date on every call.
  return published_front_matter(
      text, [&date](std::string_view) { return date; }, DraftFlag::Keep);
}

Done move_rewritten(const std::string& source, const std::string& destination,
                    std::string_view exists_text,
                    const std::function<std::string(std::string_view)>& rewrite,
                    const std::optional<FileStamp>& expected) {
  // Compared before the text is read, so a file edited since the caller's stamp is neither copied
  // nor removed.
  if (expected && changed_since(source, *expected)) return std::unexpected(file_changed_error());
  auto text = read_text_file(source);
  if (!text) return std::unexpected(text.error());
  auto created = create_file_exclusive(destination, rewrite(*text));
  if (!created) return std::unexpected(created.error());
  if (!*created) return fail(std::string(exists_text));
  // Removal comes last, so a failed read or create leaves the source where it was.
  return remove_file(source);
}

Done move_to_published(const std::string& source, const std::string& destination,
                       std::string_view exists_text, std::string_view today,
                       const std::optional<FileStamp>& expected) {
  return move_rewritten(
      source, destination, exists_text,
      [today](std::string_view text) { return published_text(text, today); }, expected);
}

void remove_stale_post_temporaries(const std::string& folder, const ProjectConfig& config) {
  using namespace std::chrono_literals;
  const auto older_than = std::chrono::system_clock::now() - 24h;
  std::set<std::string> done;
  const FolderBounds within(folder);
  // Several lists may share one folder; the set lets each path through once, and folders outside
  // the project's bounds are skipped.
  for (const ContentFolder& where : content_folders(config, folder))
    if (done.insert(where.path).second && within.holds(where.path))
      remove_stale_temporaries(where.path, older_than);
}

Result<TrashedPost> trash_post(const std::string& path, SidecarRule rule,
                               const Environment& environment) {
  // Only files are posts; a folder of that name is not taken for one.
  if (is_directory(path)) return std::unexpected(os_error(EISDIR));
  auto post = move_to_trash(path, environment);
  if (!post) return std::unexpected(post.error());
  TrashedPost trashed{.post = std::move(*post), .sidecar = std::nullopt};
  const std::string sidecar = sidecar_path(path);
  if (rule == SidecarRule::NameTaken && path_exists(sidecar)) {
    auto moved = move_to_trash(sidecar, environment);
    // The post is already in the trash here, so it is put back at its old path; the caller gets
    // the sidecar's error, not the outcome of that restore.
    if (!moved) {
      (void)restore_from_trash(trashed.post, path);
      return std::unexpected(moved.error());
    }
    trashed.sidecar = std::move(*moved);
  }
  return trashed;
}

Result<std::string> restore_post(const TrashedPost& trashed) {
  const std::string_view original = trashed.post.original_path;
  const std::string folder(path_parent(original));
  std::string_view stem = path_file_name(original);
  if (stem.ends_with(".md")) stem.remove_suffix(3);
  // The first try is the original path unchanged. Later ones number its whole stem, so a taken
  // "a-2.md" comes back as "a-2-2.md".
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    const std::string path =
        n == 1 ? std::string(original) : join_path(folder, variant_name(stem, n));
    // Matters only when a sidecar must come back too: a name is free for the pair only if no other
    // sidecar holds it.
    if (trashed.sidecar && path_exists(sidecar_path(path))) continue;
    auto restored = restore_from_trash(trashed.post, path);
    if (!restored) return std::unexpected(restored.error());
    if (!*restored) continue;
    // The teasers stay in the trash if their name was taken in the moment since the check.
    if (trashed.sidecar) (void)restore_from_trash(*trashed.sidecar, sidecar_path(path));
    return path;
  }
  return std::unexpected(os_error(EEXIST));
}

}  // namespace quillmoor
