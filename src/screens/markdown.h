#pragma once

// Markdown for the blog preview: CommonMark with the GitHub tables and strikethrough
// extensions, raw HTML passed through (the page's content policy keeps it from running
// script).

#include <string>
#include <string_view>

namespace quillmoor {

// Renders Markdown text (no front matter handling) to HTML.
std::string markdown_to_html(std::string_view markdown);

// Renders the whole text of a post file, front matter included, to the HTML of its body
// (the body part of split_front_matter).
std::string render_markdown(std::string_view raw);

}  // namespace quillmoor
