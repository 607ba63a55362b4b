#pragma once

// Markdown for the blog preview: CommonMark with the GitHub tables and strikethrough
// extensions, raw HTML passed through (the page's content policy keeps it from running
// script).

#include <string>
#include <string_view>

namespace quillmoor {

// The body of a post file: when the text begins with "---" and a later "\n---" follows,
// everything after the first such "\n---", with the line feeds at its start removed
// (a carriage return stays). Otherwise the whole text.
std::string_view strip_front_matter(std::string_view raw);

// Renders Markdown text (no front matter handling) to HTML.
std::string markdown_to_html(std::string_view markdown);

// Renders the whole text of a post file, front matter included, to the HTML of its body:
// markdown_to_html(strip_front_matter(raw)).
std::string render_markdown(std::string_view raw);

}  // namespace quillmoor
