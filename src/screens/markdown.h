#pragma once

// Markdown for the blog preview: CommonMark with the GitHub tables and strikethrough
// extensions, raw HTML passed through (the page's content policy keeps it from running
// script). Site generators' template tags show as chips and attribute markers are hidden
// (see site_tags.h); code keeps them as written.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// The address an image's source is shown from; nothing keeps the source as written.
using ImageLinks = std::function<std::optional<std::string>(std::string_view src)>;

// Renders Markdown text (no front matter handling) to HTML. Without `images`, every
// image keeps its source.
std::string markdown_to_html(std::string_view markdown, const ImageLinks& images = {});

// Renders the whole text of a post file, front matter included, to the HTML of its body
// (the body part of split_front_matter).
std::string render_markdown(std::string_view raw, const ImageLinks& images = {});

}  // namespace quillmoor
