#include "screens/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillmoor {
namespace {

TEST(RenderMarkdown, RendersOnlyTheBodyAfterTheFrontMatter) {
  EXPECT_EQ(render_markdown("---\ntitle: \"Hello\"\n---\n\n# Heading\n"), "<h1>Heading</h1>\n");
}

TEST(RenderMarkdown, NeverShowsTomlOrALateFenceAsPageText) {
  for (const char* text : {"+++\ntitle = \"Hello\"\ndraft = true\n+++\n\n# Heading\n",
                           "\n\n---\ntitle: Hello\n---\n# Heading\n",
                           "\xEF\xBB\xBF---\ntitle: Hello\n---\n# Heading\n"})
    EXPECT_EQ(render_markdown(text), "<h1>Heading</h1>\n") << text;
}

TEST(RenderMarkdown, UnclosedFrontMatterRendersWholeWithAThematicBreak) {
  const auto html = render_markdown("---\ntitle: x\n");
  EXPECT_TRUE(html.starts_with("<hr />\n")) << html;
  EXPECT_NE(html.find("title: x"), std::string::npos);
}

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

TEST(RenderMarkdown, RawHtmlPassesThrough) {
  EXPECT_EQ(markdown_to_html("<div class=\"note\">hi</div>\n\n<img src=x onerror=y>\n"),
            "<div class=\"note\">hi</div>\n<img src=x onerror=y>\n");
}

}  // namespace
}  // namespace quillmoor
