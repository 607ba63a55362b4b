/*
 * Links the image sources written in posts to files of the project, and to the URLs the page loads
 * them from. A source is resolved to a project-relative path, which local_image_url encodes behind
 * a prefix; local_image_request undoes that encoding, and servable_image turns the path into a
 * real file with its type and size. Resolving and serving both pass through inside_project and
 * image_content_type. No state is shared, so serving checks the path afresh and does not rely on
 * an earlier resolve.
 */
#include "state/site/local_images.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include "state/disk/files.h"

namespace quillmoor {
namespace {

// Written by local_image_url and stripped by local_image_request. Its closing slash matters: what
// follows is then a relative path, and inside_project refuses one that starts with "/".
constexpr std::string_view kLocalPrefix = "/_local/";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `%XX` escapes decoded; nothing for a broken escape or a NUL byte.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two digits must follow, so "%4" at the end of the text is a broken escape.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%20" gives 2 * 16 + 0 = 32, a space. The loop's own step passes the "%", hence the 2
      // added below.
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so a raw NUL and "%00" are both refused. A NUL would cut the path
    // short once it is handed over as a C string.
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

// A URL with a scheme ("https:", "data:") or a host ("//cdn.example"): not a file of
// the project.
bool names_another_place(std::string_view src) {
  if (src.starts_with("//")) return true;
  const auto colon = src.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  // A slash before the colon rules out a scheme: "a/b:c.png" stays a relative path, while
  // "img:1.png" counts as another place.
  for (char c : src.substr(0, colon)) {
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char) return false;
  }
  return true;
}

bool is_regular_file(const std::string& path, std::uint64_t* size = nullptr) {
  struct stat st;
  // stat follows links, so a link to a regular file passes. The size is written only on success.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// `relative` inside `project`, when neither its text nor its real location leaves the
// project folder.
std::optional<std::string> inside_project(const std::string& project, std::string_view relative) {
  namespace fs = std::filesystem;
  if (relative.empty() || relative.starts_with('/')) return std::nullopt;
  // Normalising first brings any escaping ".." to the front: "a/../../x.png" becomes "../x.png"
  // and is refused, while "img/../a.png" becomes "a.png".
  const fs::path normal = fs::path(std::string(relative)).lexically_normal();
  if (normal.empty() || *normal.begin() == "..") return std::nullopt;
  const std::string full = join_path(project, normal.string());
  // The text alone cannot show where a link leads, so real locations are compared. The project is
  // resolved too, as it may itself be reached through a link.
  const auto real = real_location(full);
  const auto real_project = real_location(project);
  if (!real || !real_project || !is_within(*real, *real_project)) return std::nullopt;
  // The normalised path is returned, not the real one, so links inside the project keep their
  // names.
  return normal.string();
}

// The folders that an absolute image source is looked for in, relative to the project.
// Hugo publishes static/ at the site's root, the files of assets/ where a template does,
// a page bundle's files at the page's address (its path under content/ with the default
// addresses), and a theme's static/ below the site's own.
std::vector<std::string> static_folders(SiteGenerator generator, const std::string& project) {
  switch (generator) {
    case SiteGenerator::Hugo: {
      // The order is the search order, as resolve_local_image takes the first folder that has the
      // file.
      std::vector<std::string> folders{"static", "assets", "content"};
      if (const auto themes = Directory::open(join_path(project, "themes"))) {
        std::vector<std::string> names = themes->names();
        // Sorted so that, when two themes hold the same file, the choice does not hang on the
        // listing order.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
          folders.push_back(join_path("themes", name) + "/static");
      }
      return folders;
    }
    case SiteGenerator::Jekyll:
      // An empty name stands for the project folder itself.
      return {""};
    case SiteGenerator::None:
      break;
  }
  return {"", "static", "public"};
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A Jekyll source that starts with the site's address in Liquid ("{{ site.baseurl }}/a.png")
// or hands its path to a URL filter ("{{ '/a.png' | relative_url }}"): the path it names on
// the site. Any other source is left as it is.
std::string_view liquid_site_path(std::string_view src) {
  // Each pass strips one address tag, so "{{ site.url }}{{ site.baseurl }}/a.png" ends as
  // "/a.png".
  while (src.starts_with("{{")) {
    const auto close = src.find("}}");
    if (close == std::string_view::npos) return src;
    const std::string_view inside = trimmed(src.substr(2, close - 2));
    if (inside == "site.baseurl" || inside == "site.url") {
      src.remove_prefix(close + 2);
      continue;
    }
    const auto bar = inside.find('|');
    // The filter form must be the whole source; with text after the braces it is left alone.
    if (close + 2 != src.size() || bar == std::string_view::npos) return src;
    const std::string_view filter = trimmed(inside.substr(bar + 1));
    const std::string_view path = trimmed(inside.substr(0, bar));
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    const bool quoted = path.size() >= 2 && (path.front() == '\'' || path.front() == '"') &&
                        path.back() == path.front();
    if (!quoted || (filter != "relative_url" && filter != "absolute_url")) return src;
    return path.substr(1, path.size() - 2);
  }
  return src;
}

}  // namespace

std::string post_file_folder(const Post& post) {
  const std::string_view subfolder = path_parent(post.file_name);
  return subfolder.empty() ? post.folder : join_path(post.folder, subfolder);
}

std::optional<std::string> resolve_local_image(const ImageFolders& where, std::string_view src) {
  namespace fs = std::filesystem;
  if (where.generator == SiteGenerator::Jekyll) src = liquid_site_path(src);
  // Cut before decoding, so that an escaped mark stays in the file name: "a%23b.png" names
  // "a#b.png".
  src = src.substr(0, src.find_first_of("?#"));
  if (src.empty() || names_another_place(src)) return std::nullopt;
  const auto decoded = percent_decoded(src);
  // Without an image extension the source is dropped before the disk is touched.
  if (!decoded || !image_content_type(*decoded)) return std::nullopt;

  std::vector<std::string> candidates;
  if (decoded->starts_with('/')) {
    std::string_view rest = *decoded;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    for (const std::string& folder : static_folders(where.generator, where.project))
      candidates.push_back(folder.empty() ? std::string(rest) : join_path(folder, rest));
  } else {
    // With project /p and post folder /p/posts/a, "../x.png" becomes /p/posts/x.png and then
    // posts/x.png. A path that leaves the project comes out starting with "..", which
    // inside_project refuses.
    const fs::path post_folder = fs::path(where.post_folder) / *decoded;
    candidates.push_back(post_folder.lexically_normal()
                             .lexically_relative(fs::path(where.project).lexically_normal())
                             .string());
  }
  // A candidate that fails only passes the turn to the next one.
  for (const std::string& candidate : candidates) {
    const auto relative = inside_project(where.project, candidate);
    if (relative && is_regular_file(join_path(where.project, *relative))) return relative;
  }
  return std::nullopt;
}

std::optional<std::string_view> image_content_type(std::string_view path) {
  // The views point at string literals, so a returned type stays valid for the whole run.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"avif", "image/avif"},
      {"ico", "image/vnd.microsoft.icon"},
      {"bmp", "image/bmp"},
  }};
  const auto extension = file_extension(path_file_name(path));
  if (!extension) return std::nullopt;
  for (const auto& [known, type] : kTypes) {
    // Equal sizes keep the index below in bounds for both strings.
    if (extension->size() != known.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size() && same; ++i) {
      const char c = (*extension)[i];
      // Only ASCII capitals are folded, so "PNG" matches whatever the locale.
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known[i];
    }
    if (same) return type;
  }
  return std::nullopt;
}

std::string local_image_url(std::string_view relative) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string url(kLocalPrefix);
  for (const char c : relative) {
    // A char may be signed; without the cast, a byte above 0x7F could give a negative index into
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    // Slashes stay, to keep the folders apart. "%" is escaped like the rest, so "100%.png" becomes
    // "100%25.png" and decodes back to the same name.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

std::optional<std::string> local_image_request(std::string_view request_path) {
  if (!request_path.starts_with(kLocalPrefix)) return std::nullopt;
  // Only decoded here: the result may still hold ".." parts, which servable_image judges.
  return percent_decoded(request_path.substr(kLocalPrefix.size()));
}

std::optional<ServedImage> servable_image(std::string_view project, std::string_view relative) {
  if (project.empty()) return std::nullopt;
  const std::string folder(project);
  const auto inside = inside_project(folder, relative);
  if (!inside) return std::nullopt;
  const auto real = real_location(join_path(folder, *inside));
  // The type comes from the real file's name, so a link called a.png that leads to notes.txt is
  // refused.
  const auto type = real ? image_content_type(*real) : std::nullopt;
  ServedImage image;
  if (!type || !is_regular_file(*real, &image.size)) return std::nullopt;
  // The resolved path is handed on, the same one whose type and size were just read.
  image.path = *real;
  image.content_type = *type;
  return image;
}

}  // namespace quillmoor
