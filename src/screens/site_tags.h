#pragma once

// The template tags of site generators in a post's Markdown: Hugo shortcodes
// ("{{< name args >}}", "{{% name %}}" and their closing forms), Liquid tags
// ("{% name args %}") and attribute markers at the end of a line ("{#id .class}",
// "{: .lead}"). The preview shows a tag as a small labelled chip and hides a marker.
//
// The Markdown is first read with each tag replaced by a placeholder that the Markdown
// parser takes as plain text, so a tag's arguments never turn into emphasis or links; the
// placeholders then become chips in prose and the original text again in code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

struct SiteTag {
  std::string original;  // the tag's text as written
  std::string label;     // the chip's text; empty for an attribute marker, which is hidden
};

struct TaggedMarkdown {
  std::string markdown;  // with a placeholder in place of each tag
  std::vector<SiteTag> tags;
};

// Whether take_site_tags replaces anything in `markdown`: not when the text already holds
// a placeholder's delimiters.
bool takes_site_tags(std::string_view markdown);

// Replaces the tags and markers of `markdown` by placeholders. Text that already holds a
// placeholder's delimiters is left as it is, without tags.
TaggedMarkdown take_site_tags(std::string_view markdown);

// A placeholder found in text: the tag it stands for and where it is.
struct TagPlaceholder {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t tag = 0;
};

// The first placeholder at or after `from` in `text`, if any.
std::optional<TagPlaceholder> find_tag_placeholder(std::string_view text, std::size_t from,
                                                   std::size_t tag_count);

// `text` with every placeholder put back to the tag's original text.
std::string restore_site_tags(std::string_view text, const std::vector<SiteTag>& tags);

// The chip that shows a tag in the preview.
std::string site_tag_chip(const SiteTag& tag);

// The named parameters of a Hugo shortcode written as `original` ("{{< figure src="a.png"
// caption=`b` >}}"), their values unquoted, in the order written; positional ones are left
// out. Nothing for a Liquid tag or a closing shortcode.
std::optional<std::vector<std::pair<std::string, std::string>>> shortcode_params(
    std::string_view original);

}  // namespace quillmoor
