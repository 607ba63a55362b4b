#pragma once

// The files of the app's page, served from memory under app://main/.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor {

inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://main/";
inline constexpr std::string_view kPageUri = "app://main/index.html";

// Sent with every response. Only the app's own script files may run: handler attributes
// and `javascript:` URLs in a post's raw HTML are blocked, while its images still load.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src * data: blob:; font-src 'self' data:; media-src *; connect-src 'none'; "
    "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// A file compiled into the program (see embed_files.cmake).
struct EmbeddedFile {
  std::string_view path;  // relative to the page's folder, e.g. "index.html"
  std::string_view content;
};

// The page shell of resources/, as built into the program.
std::span<const EmbeddedFile> embedded_page_files();

// Path relative to the page's folder -> content.
using PageFiles = std::map<std::string, std::string, std::less<>>;

PageFiles to_page_files(std::span<const EmbeddedFile> files);

// The Content-Type of a served file, from its extension.
std::string_view content_type_for(std::string_view path);

// The file that an app:// URI names, or null when it names none. Query and fragment
// are not part of the name.
const std::string* find_page_file(const PageFiles& files, std::string_view uri);

// Whether a page message is {"type":"ready"}: the page has (re)loaded its script.
bool is_ready_message(std::string_view message);

}  // namespace quillmoor
