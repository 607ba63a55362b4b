#pragma once

// Markdown for the blog preview: CommonMark with the GitHub tables and strikethrough
// extensions, raw HTML passed through (the page's content policy keeps it from running
// script). Site generators' template tags show as chips and attribute markers are hidden
// (see site_tags.h), except Hugo's figure shortcode, which shows as its image and caption;
// code keeps them as written.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "screens/raw_html.h"

namespace quillmoor {

// Renders Markdown text (no front matter handling) to HTML. Without `images`, every
// image keeps its source.
std::string markdown_to_html(std::string_view markdown, const ImageLinks& images = {});

// Renders the whole text of a post file, front matter included, to the HTML of its body
// (the body part of split_front_matter).
std::string render_markdown(std::string_view raw, const ImageLinks& images = {});

// A post's body rendered block by block, for a preview that follows every keystroke: the
// blocks of the last render are kept, and only the text of blocks that changed is parsed
// and rendered again. The blocks joined are always render_markdown(raw, images), and each
// block is HTML that is complete by itself, so that the page may sanitize and replace it
// alone: blocks whose HTML opens an element that a later one closes are sent as one.
class MarkdownBlocks {
 public:
  // `images_for` names what `images` depends on (the project and the post's folder):
  // blocks rendered for another name are not reused.
  std::vector<std::string> render(std::string_view raw, const ImageLinks& images,
                                  std::string_view images_for);

 private:
  // One rendered piece of the body: one or more whole top-level blocks.
  struct Block {
    std::string html;
    // When the piece's text leaves its last block open, what ends it in the text after:
    // a code fence of at least `fence_length` of `fence`, or a line holding one of
    // `html_ends` (an HTML comment or `pre` element, say).
    char fence = 0;
    int fence_length = 0;
    std::vector<std::string_view> html_ends;
    std::optional<HtmlBalance> balance;  // what its HTML leaves open or closes
  };
  std::string m_images_for;
  // By their Markdown text and the link reference definitions it was parsed after.
  std::unordered_map<std::string, Block> m_blocks;
};

}  // namespace quillmoor
