/*
 * Pins the exact HTML that Markdown turns into for the preview. render_markdown first takes the
 * front matter off a post, while markdown_to_html is given a body alone; both accept an optional
 * ImageLinks callback that may replace an image's address. The tests go from front matter through
 * the Markdown extensions that are on or off to raw HTML, site tags and images. Most compare whole
 * output strings, so a change in spacing or escaping shows up as well as a change in structure.
 */
#include "screens/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor::test {
namespace {

TEST(RenderMarkdown, RendersOnlyTheBodyAfterTheFrontMatter) {
  EXPECT_EQ(render_markdown("---\ntitle: \"Hello\"\n---\n\n# Heading\n"), "<h1>Heading</h1>\n");
}

// Front matter is still recognised between +++ fences, after blank lines, and after a UTF-8 byte
// order mark. In each case the heading alone may remain.
TEST(RenderMarkdown, NeverShowsTomlOrALateFenceAsPageText) {
  for (const char* text : {"+++\ntitle = \"Hello\"\ndraft = true\n+++\n\n# Heading\n",
                           "\n\n---\ntitle: Hello\n---\n# Heading\n",
                           "\xEF\xBB\xBF---\ntitle: Hello\n---\n# Heading\n"})
    EXPECT_EQ(render_markdown(text), "<h1>Heading</h1>\n") << text;
}

// Without a closing fence nothing is cut away: the opening --- is then ordinary Markdown, a
// thematic break, and the title line appears as text. A half-typed header thus never hides the
// post.
TEST(RenderMarkdown, UnclosedFrontMatterRendersWholeWithAThematicBreak) {
  const auto html = render_markdown("---\ntitle: x\n");
  EXPECT_TRUE(html.starts_with("<hr />\n")) << html;
  EXPECT_NE(html.find("title: x"), std::string::npos);
}

// Three hyphens are enough to close the fence, and what follows on that line belongs to the body.
// From "----x" that leaves "-x", which is a paragraph and not a list item because no space follows
// the hyphen.
TEST(RenderMarkdown, FourHyphenFenceLeavesAHyphenInTheBody) {
  EXPECT_EQ(render_markdown("---\ntitle: x\n----x\n"), "<p>-x</p>\n");
}

TEST(RenderMarkdown, TablesAndStrikethroughAreOn) {
  const auto html = render_markdown("| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<th>a</th>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>2</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>gone</del>"), std::string::npos) << html;
}

TEST(RenderMarkdown, OtherExtensionsAndSmartPunctuationAreOff) {
  struct Case {
    const char* name;
    std::string_view markdown;
    std::string_view html;
  };
  // In the footnote case, "[^1]: note" is read as a plain link definition with the label ^1, so
  // the reference becomes a link to "note" instead of a footnote.
  const Case cases[] = {
      {"task list stays text", "- [ ] todo\n", "<ul>\n<li>[ ] todo</li>\n</ul>\n"},
      {"no smart quotes or dashes", "\"a\" -- b...\n", "<p>&quot;a&quot; -- b...</p>\n"},
      {"no footnotes", "x[^1]\n\n[^1]: note\n", "<p>x<a href=\"note\">^1</a></p>\n"},
      {"no autolinks", "see www.example.com\n", "<p>see www.example.com</p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdown_to_html(c.markdown), c.html);
  }
}

// Tags and attributes come out as written, unquoted values included. The blank line that ends the
// first HTML block is the one thing dropped.
TEST(RenderMarkdown, RawHtmlPassesThrough) {
  EXPECT_EQ(markdown_to_html("<div class=\"note\">hi</div>\n\n<img src=x onerror=y>\n"),
            "<div class=\"note\">hi</div>\n<img src=x onerror=y>\n");
}

TEST(RenderMarkdown, SiteTagsShowAsChipsAndMarkersAreHidden) {
  struct Case {
    const char* name;
    std::string_view markdown;
    std::string_view html;
  };
  // A chip shows the tag's name and drops its arguments, so the _ and * inside them cannot start
  // emphasis, while Markdown between an opening and a closing tag still renders. A marker counts
  // only at the end of a block and with a real name, which is why "{.}" and a leading "{.x}" stay.
  // Code keeps both untouched, and an image description keeps the tag as escaped text because an
  // alt attribute cannot hold a span.
  const Case cases[] = {
      {"hugo shortcode", "See {{< gist user=\"a_b_c\" *x* >}} here\n",
       "<p>See <span class=\"shortcode\">gist</span> here</p>\n"},
      {"percent form and closing", "{{% notice tip %}}\nTake *care*.\n{{% /notice %}}\n",
       "<p><span class=\"shortcode\">notice</span>\nTake <em>care</em>.\n"
       "<span class=\"shortcode\">/notice</span></p>\n"},
      {"compact form", "{{<youtube id>}}\n", "<p><span class=\"shortcode\">youtube</span></p>\n"},
      {"over several lines", "{{< youtube\n  id=\"x_y\"\n>}}\n",
       "<p><span class=\"shortcode\">youtube</span></p>\n"},
      {"liquid tag", "{% include note.html text=\"a\" %} and {%- endraw -%}\n",
       "<p><span class=\"shortcode\">include</span> and <span "
       "class=\"shortcode\">endraw</span></p>\n"},
      {"liquid output stays text", "Hi {{ page.title }}\n", "<p>Hi {{ page.title }}</p>\n"},
      {"heading id", "## Intro {#intro}\n", "<h2>Intro</h2>\n"},
      {"classes and attributes", "A line {.lead #x data-a=\"b c\"}\n", "<p>A line</p>\n"},
      {"kramdown line after a paragraph", "Para\n\n{: .note}\n\nNext\n",
       "<p>Para</p>\n<p>Next</p>\n"},
      {"not a marker", "The set {a, b} {.}\n", "<p>The set {a, b} {.}</p>\n"},
      {"marker not at the end", "{.x} stays\n", "<p>{.x} stays</p>\n"},
      {"code span untouched", "`{{< x >}}` and `{% y %}` and `z {.c}`\n",
       "<p><code>{{&lt; x &gt;}}</code> and <code>{% y %}</code> and <code>z {.c}</code></p>\n"},
      {"fenced code untouched", "```go {.x}\n{{< x >}}\n{% y %}\nline {#id}\n```\n",
       "<pre><code class=\"language-go\">{{&lt; x &gt;}}\n{% y %}\nline {#id}\n</code></pre>\n"},
      {"indented code untouched", "Text\n\n    {{< x >}} {.c}\n",
       "<p>Text</p>\n<pre><code>{{&lt; x &gt;}} {.c}\n</code></pre>\n"},
      {"image description keeps the tag", "![a {{< x >}}](p.png)\n",
       "<p><img src=\"p.png\" alt=\"a {{&lt; x &gt;}}\" /></p>\n"},
      {"unclosed tag stays text", "{{< x\n", "<p>{{&lt; x</p>\n"},
      {"escaped hugo comment stays text", "{{</* x */>}}\n", "<p>{{&lt;/* x */&gt;}}</p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdown_to_html(c.markdown), c.html);
  }
}

// Text that already holds the characters U+E000 and U+E001 around a number gets no chips at all:
// the tag is shown as escaped text and the characters survive. The literal is split because a hex
// escape would otherwise swallow the digit 0 after it.
TEST(RenderMarkdown, PlaceholderLookalikesInTheTextStayAsTheyAre) {
  const std::string markdown =
      "\xEE\x80\x80"
      "0\xEE\x80\x81 {{< x >}}\n";
  EXPECT_EQ(markdown_to_html(markdown),
            "<p>\xEE\x80\x80"
            "0\xEE\x80\x81 {{&lt; x &gt;}}</p>\n");
}

TEST(RenderMarkdown, ImagesTakeTheAddressTheLinksChoose) {
  // Returning nullopt leaves the address as the post has it; a string replaces it.
  const ImageLinks links = [](std::string_view src) -> std::optional<std::string> {
    if (src.starts_with("http")) return std::nullopt;
    return "/_local/" + std::string(src);
  };
  EXPECT_EQ(markdown_to_html("![a](img/x.png) ![b](https://e.com/y.png)\n", links),
            "<p><img src=\"/_local/img/x.png\" alt=\"a\" /> "
            "<img src=\"https://e.com/y.png\" alt=\"b\" /></p>\n");
  EXPECT_EQ(render_markdown("---\ntitle: x\n---\n![a](x.png)\n", links),
            "<p><img src=\"/_local/x.png\" alt=\"a\" /></p>\n");
}

}  // namespace
}  // namespace quillmoor::test
