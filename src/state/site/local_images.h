#pragma once

// The images of a post that live in the project folder, as the preview shows them: where
// an image's source points on disk, the address the page loads it from, and which files
// that address may hand out. Only image files inside the project folder are ever served.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/model.h"
#include "state/site/site_generator.h"

namespace quillmoor {

// Where a post's images are looked for.
struct ImageFolders {
  std::string project;      // the project folder
  std::string post_folder;  // the folder holding the post's file
  SiteGenerator generator = SiteGenerator::None;
};

// The folder holding `post`'s file: the folder it was listed from, plus the folder part of
// its file name when that names a file in a subfolder ("my-post/index.md").
std::string post_file_folder(const Post& post);

// The image file that `src` names, as a path relative to the project folder, or nothing:
// for a remote or data: image, a source naming no existing image file, and one that leads
// out of the project folder (through ".." or a link). A source starting with "/" is looked
// for where the site publishes it: for Hugo in static/, assets/, content/ (a page bundle's
// files) and each theme's static/; for Jekyll in the site's root, also when the source starts
// with "{{ site.baseurl }}" or is "{{ '/path' | relative_url }}"; for other sites in the
// project folder, then static/ and public/. Any other source is relative to the post's
// folder.
std::optional<std::string> resolve_local_image(const ImageFolders& where, std::string_view src);

// The Content-Type of an image file, told by its extension; nothing for anything else.
std::optional<std::string_view> image_content_type(std::string_view path);

// The path, relative to the page, that the page loads the project's image `relative` from.
std::string local_image_url(std::string_view relative);

// The project-relative path that a request path of the page names ("/_local/img/x.png" ->
// "img/x.png"); nothing for any other request path.
std::optional<std::string> local_image_request(std::string_view request_path);

// An image file that may be handed to the page.
struct ServedImage {
  std::string path;  // its real location, links resolved
  std::string_view content_type;
  std::uint64_t size = 0;
};

// The image `relative` names in `project`, when it is a regular image file whose real
// location lies inside the project folder; nothing otherwise.
std::optional<ServedImage> servable_image(std::string_view project, std::string_view relative);

}  // namespace quillmoor
