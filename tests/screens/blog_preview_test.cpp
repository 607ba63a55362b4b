/*
 * Drives the whole application through TestApp: files are written into a project, the project is
 * opened, a post is clicked, and the text, classes and HTML of the right-hand panel are compared.
 * Files come before open_project, and a post has to be selected before its preview can be read.
 * The tests that type into the editor also look at the patches sent, and hold the patched page
 * against a full rendering of the same text. The teaser tests at the end share a fixture with two
 * posts, each with a sidecar. No application is shared between tests, so nothing carries over from
 * one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "screens/markdown.h"
#include "state/disk/files.h"
#include "state/project/post_reader.h"
#include "support/post_files.h"
#include "support/test_app.h"
#include "ui/protocol.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

// The text of the whole right panel is compared, so anything shown beside the hint would fail the
// test too.
TEST(PreviewPanel, ShowsOnlyAHintWhileNothingIsSelected) {
  TestApp app;
  app.open_project();
  EXPECT_EQ(app.text(".panel-right"), "Select a post or generate a new one to preview it here.");
  EXPECT_TRUE(app.exists(".panel-right .preview-empty p"));
}

TEST(PreviewPanel, MetaLineShowsLanguageDateAndStatusAsStored) {
  struct Case {
    const char* status;
    const char* badge_class;
  };
  // Nothing but the exact lowercase "published" earns the published badge. "Published" and an
  // empty status fall to the draft class, while the badge text stays as stored, which is why text
  // and class are checked apart.
  const Case cases[] = {
      {"published", "status-badge published"},
      {"draft", "status-badge draft"},
      {"Published", "status-badge draft"},
      {"", "status-badge draft"},
  };
  TestApp app;
  // The files lie in the French queue but say lang "en", and EN is expected below: the badge
  // follows the front matter, not the folder. The status doubles as the title.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    app.write_file("content/fr/queue/p" + std::to_string(i) + ".md",
                   post_text({.title = cases[i].status,
                              .date = "2025-03-04",
                              .lang = "en",
                              .status = cases[i].status}));
  app.open_project();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].status);
    // Clicking by index relies on the list showing p0 to p3 in the order of the cases; their dates
    // are equal.
    app.click(".post-item", i);
    // The body is left at its default, which counts as one word. Even that reads as 1 min, not 0.
    EXPECT_EQ(app.texts(".preview-meta span"),
              (Texts{"EN", "2025-03-04", cases[i].status, "1 word · 1 min"}));
    EXPECT_EQ(app.classes(".preview-meta span", 0), "preview-lang-badge");
    EXPECT_EQ(app.classes(".preview-meta span", 1), "preview-date");
    EXPECT_EQ(app.classes(".preview-meta span", 2), cases[i].badge_class);
  }
}

TEST(PreviewPanel, LocalImagesAreLoadedThroughTheAppFromTheProjectOnly) {
  TestApp app;
  // Four ways to name an image: relative to the post's folder, from the site root, climbing out of
  // the project, and remote. The post lies three folders deep, so three ".." reach the project
  // folder and the fourth leaves it.
  app.write_file("content/fr/queue/a.md",
                 "---\ntitle: x\n---\n\n![a](img/a.png) ![b](/b.png) ![c](../../../../c.png) "
                 "![d](https://example.com/d.png)");
  app.write_file("content/fr/queue/img/a.png", "png");
  app.write_file("static/b.png", "png");
  // No folder is served before a project is open; opening one makes exactly that project's folder
  // available.
  EXPECT_EQ(app.served_folder(), "");
  app.open_project();
  EXPECT_EQ(app.served_folder(), app.project());
  app.click(".post-item", 0);
  // The first two sources become paths under /_local/, the root-relative one through static/,
  // where its file lies. The climbing path and the remote address stay as written, so neither is
  // turned into a request for a served file.
  EXPECT_EQ(app.html(".preview-content"),
            "<p><img src=\"/_local/content/fr/queue/img/a.png\" alt=\"a\" /> "
            "<img src=\"/_local/static/b.png\" alt=\"b\" /> "
            "<img src=\"../../../../c.png\" alt=\"c\" /> "
            "<img src=\"https://example.com/d.png\" alt=\"d\" /></p>\n");
}

TEST(PreviewPanel, RendersTheBodyWithoutItsFrontMatter) {
  TestApp app;
  app.write_file("content/fr/queue/a.md", "---\ntitle: x\n---\n\n# Heading");
  // An opening fence that is never closed does not start a front matter. The text is then body
  // from its first line on: the dashes become a rule and the next line a paragraph.
  app.write_file("content/fr/queue/b.md", "---\nno closing fence\n\ntext");
  app.write_file("content/fr/queue/c.md",
                 "---\ntitle: y\n---\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ <img src=x "
                 "onerror=\"f()\">");
  app.open_project();

  app.click(".post-item", 0);
  EXPECT_EQ(app.html(".preview-content"), "<h1>Heading</h1>\n");
  EXPECT_EQ(app.classes(".preview-content"), "preview-content blog-content");
  EXPECT_FALSE(app.exists(".social-section")) << "no sidecar, no social section";

  app.click(".post-item", 1);
  EXPECT_EQ(app.html(".preview-content"), "<hr />\n<p>no closing fence</p>\n<p>text</p>\n");

  // Pieces are searched for here, each standing for one feature: tables, strikethrough and raw
  // HTML. No file named x is written, and the src keeps its value.
  app.click(".post-item", 2);
  const std::string html = app.html(".preview-content");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>gone</del>"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=x onerror=\"f()\">"), std::string::npos)
      << "raw HTML passes through; the page's content policy keeps it from running";
}

TEST(PreviewPanel, MetaLineCountsTheWordsOfTheTextBeingEdited) {
  struct Case {
    std::string body;
    const char* reading;
  };
  std::string long_body;
  // Enough words to pass a thousand, so that the separator in "1,234" is covered as well.
  for (int i = 0; i < 1234; ++i) long_body += "mot ";
  // An empty body is the one case that gives 0 min. In the second, "Titre", "Deux" and "mots" make
  // 3 words: the heading's # is not one. The description "Not counted" would add two words to each
  // case if the front matter were included.
  const Case cases[] = {
      {"", "0 words · 0 min"},
      {"# Titre\n\nDeux mots.", "3 words · 1 min"},
      {long_body, "1,234 words · 6 min"},
  };
  // A new application for each case, as the cases write different bodies to the same path.
  for (const auto& c : cases) {
    TestApp app;
    app.write_file("content/fr/queue/a.md",
                   post_text({.title = "A", .description = "Not counted", .body = c.body}));
    app.open_project();
    app.click(".post-item-title", "A");
    EXPECT_EQ(app.text(".preview-reading"), c.reading);
  }
  // The count follows the editor.
  TestApp app;
  app.write_file("content/fr/queue/a.md", post_text({.title = "A", .body = "Un"}));
  app.open_project();
  app.click(".post-item-title", "A");
  // Nothing is saved here and the file still holds the single word "Un", so a count of 3 can come
  // only from the editor's text, with its front matter left out.
  app.input(".md-editor", "---\ntitle: \"A\"\n---\nUn deux trois");
  EXPECT_EQ(app.text(".preview-reading"), "3 words · 1 min");
}

// The html_blocks patches of the batches sent after the first `from`.
std::vector<patch::SpliceHtml> block_patches(const TestApp& app, std::size_t from) {
  std::vector<patch::SpliceHtml> found;
  for (std::size_t i = from; i < app.batches().size(); ++i) {
    // A batch that fails to decode is taken as empty, so it shows up as a missing patch in the
    // caller's count. value_or returns a vector by value, which the loop keeps alive while `p`
    // refers into it; the splice is copied out because that vector ends with the loop.
    for (const Patch& p : decode_batch(app.batches()[i]).value_or(std::vector<Patch>{}))
      if (const auto* splice = std::get_if<patch::SpliceHtml>(&p)) found.push_back(*splice);
  }
  return found;
}

TEST(PreviewPanel, TypingSendsOnlyTheBlockThatChanged) {
  const std::string head = "---\ntitle: \"A\"\n---\n";
  std::string body;
  // Each paragraph is a block of its own, so paragraph number and block index agree: "Paragraph
  // 20" is block 20.
  for (int i = 0; i < 50; ++i) body += "Paragraph " + std::to_string(i) + ".\n\n";
  TestApp app;
  app.write_file("content/fr/queue/a.md", head + body);
  app.open_project();
  app.click(".post-item-title", "A");
  const std::string before = app.html(".preview-content");

  std::string edited = head + body;
  // "Paragraph 20" has 12 characters, so the words go in just before its full stop.
  edited.insert(edited.find("Paragraph 20") + 12, " and more");
  // Taken right before the input, so that the batches of opening and selecting are not counted as
  // the edit's.
  const std::size_t sent = app.batches().size();
  app.input(".md-editor", edited);
  const auto patches = block_patches(app, sent);
  ASSERT_EQ(patches.size(), 1U);
  // One block replaced at index 20, and the other 49 not sent again.
  EXPECT_EQ(patches[0].at, 20U);
  EXPECT_EQ(patches[0].count, 1U);
  EXPECT_EQ(patches[0].blocks, std::vector<std::string>{"<p>Paragraph 20 and more.</p>\n"});
  // A small patch is worth nothing if the page drifts from its text: after the splice the preview
  // must equal the text rendered from scratch.
  EXPECT_EQ(app.html(".preview-content"), render_markdown(edited));

  // Paragraphs inside a div are one block, sent again when one of them changes.
  std::string boxed = head + body;
  // The opening tag goes before paragraph 5 and the closing one before paragraph 8, so 5, 6 and 7
  // share the box. The blank lines keep them Markdown paragraphs within it.
  boxed.insert(boxed.find("Paragraph 5."), "<div class=\"box\">\n\n");
  boxed.insert(boxed.find("Paragraph 8."), "</div>\n\n");
  app.input(".md-editor", boxed);
  EXPECT_EQ(app.html(".preview-content"), render_markdown(boxed));
  for (const char* changed : {"Paragraph 6.", "Paragraph 30."}) {
    std::string typed = boxed;
    // The position is that of the full stop, so "Paragraph 6." becomes "Paragraph 6!.".
    typed.insert(typed.find(changed) + std::string_view(changed).size() - 1, "!");
    const std::size_t from = app.batches().size();
    app.input(".md-editor", typed);
    const auto sent = block_patches(app, from);
    ASSERT_EQ(sent.size(), 1U) << changed;
    ASSERT_EQ(sent[0].blocks.size(), 1U) << changed;
    // "Paragraph " is 10 characters long, so changed[10] is the first digit of the number: '6' for
    // the paragraph inside the box, '3' for the one outside. The resent block must start with the
    // div in the first case and must not in the second.
    EXPECT_EQ(sent[0].blocks[0].starts_with("<div class=\"box\">"), changed[10] == '6') << changed;
    EXPECT_EQ(app.html(".preview-content"), render_markdown(typed)) << changed;
    // The next round starts from what the editor now holds. Without this, paragraph 6 would change
    // back while paragraph 30 changes, and the patch would no longer be about one block.
    boxed = typed;
  }
  EXPECT_NE(before, app.html(".preview-content"));
}

TEST(PreviewPanel, FigureShortcodesShowTheirImageAndCaption) {
  TestApp app;
  app.write_file("hugo.toml", "title = \"Site\"\n");
  // Both delimiter styles are covered, and both places an image can lie in: next to the post's
  // index.md, and under static/ for a path that starts with a slash. The gallery stands for a
  // shortcode that has no preview.
  app.write_file(
      "content/posts/trip/index.md",
      "---\ntitle: \"Trip\"\ndraft: true\n---\n\n"
      "{{< figure src=\"harbour.jpg\" caption=\"The *harbour* at dawn\" "
      "alt=\"Boats\" >}}\n\n"
      "{{% figure src=\"/images/map.png\" title=\"Map\" caption=\"Our *route* & stops\" %}}\n\n"
      "{{< gallery dir=\"x\" >}}\n");
  app.write_file("content/posts/trip/harbour.jpg", "jpg");
  app.write_file("static/images/map.png", "png");
  app.open_project();
  // A Hugo site without languages is in Hugo's default language, English.
  app.click(".panel-left .tab", "EN");
  app.click(".post-item-title", "Trip");
  // The second figure gives no alt, so its caption is used as plain text, with the emphasis marks
  // dropped and the & escaped. Its title becomes a heading above the caption. The gallery leaves
  // just its name, without its arguments.
  EXPECT_EQ(app.html(".preview-content"),
            "<figure><img src=\"/_local/content/posts/trip/harbour.jpg\" alt=\"Boats\" />"
            "<figcaption><p>The <em>harbour</em> at dawn</p></figcaption></figure>\n"
            "<figure><img src=\"/_local/static/images/map.png\" alt=\"Our route &amp; stops\" />"
            "<figcaption><h4>Map</h4><p>Our <em>route</em> &amp; stops</p></figcaption></figure>\n"
            "<p><span class=\"shortcode\">gallery</span></p>\n");
}

TEST(PreviewPanel, RawHtmlImagesAndTheirSrcsetLoadThroughTheApp) {
  TestApp app;
  app.write_file("_config.yml", "title: Site\n");
  // The tags vary in the ways raw HTML may: double, single and no quotes, upper case, and a srcset
  // with several candidates.
  app.write_file("_posts/2024-05-01-walk.md",
                 "---\ntitle: Walk\n---\n\n"
                 "<img src=\"/assets/walk.png\" srcset=\"/assets/walk.png 1x, "
                 "/assets/walk@2x.png 2x, https://cdn.example/w.png 3x\" alt=\"Walk\">\n\n"
                 "Inline <img src='/assets/missing.png'> and <IMG SRC=/assets/walk.png>.\n\n"
                 "<picture><source srcset=\"/assets/walk.webp\"><img src=\"/assets/walk.png\">"
                 "</picture>\n");
  // missing.png is left out on purpose, so that one image has no file behind it.
  for (const char* image : {"assets/walk.png", "assets/walk@2x.png", "assets/walk.webp"})
    app.write_file(image, "img");
  app.open_project();
  // A Jekyll site that names no language is English.
  app.click(".panel-left .tab", "EN");
  app.click(".post-item-title", "Walk");
  // Srcset candidates are rewritten one by one and keep their 1x, 2x and 3x; the remote one stays
  // as it is. The @ in a file name is sent as %40. An image without a file keeps its source, and
  // the quoting and case of the tags are preserved.
  EXPECT_EQ(app.html(".preview-content"),
            "<img src=\"/_local/assets/walk.png\" srcset=\"/_local/assets/walk.png 1x, "
            "/_local/assets/walk%402x.png 2x, https://cdn.example/w.png 3x\" alt=\"Walk\">\n"
            "<p>Inline <img src='/assets/missing.png'> and <IMG SRC=/_local/assets/walk.png>.</p>\n"
            "<p><picture><source srcset=\"/_local/assets/walk.webp\">"
            "<img src=\"/_local/assets/walk.png\"></picture></p>\n");
}

// Two posts with both teasers each, A selected when a test begins. A's teasers hold backticks, a
// backslash, ${x} and a line break, which must reach the card, the clipboard and the file
// unchanged.
class SocialCardsTest : public testing::Test {
 protected:
  SocialCardsTest() {
    app.write_file("content/fr/queue/a.md", post_text({.title = "A"}));
    app.write_file("content/fr/queue/a.social.json",
                   R"({"linkedin": "Read `this` at C:\\path ${x}", "twitter": "Short\nline"})");
    app.write_file("content/fr/queue/b.md", post_text({.title = "B"}));
    app.write_file("content/fr/queue/b.social.json", R"({"linkedin": "B in", "twitter": "B x"})");
    app.open_project();
    app.click(".post-item-title", "A");
  }
  TestApp app;
};

TEST_F(SocialCardsTest, ShowsBothTeasersWithTheirCards) {
  EXPECT_EQ(app.text(".social-heading"), "Social Posts");
  EXPECT_EQ(app.count(".social-section .social-card"), 2u);
  // Each header has two spans, icon and name, so index 2 below is the icon of the second card.
  EXPECT_EQ(app.texts(".social-card-header span"), (Texts{"in", "LinkedIn", "𝕏", "X / Twitter"}));
  EXPECT_EQ(app.classes(".social-card-header span", 2), "social-icon social-icon-x");
  EXPECT_EQ(app.texts(".social-card-body"), (Texts{"Read `this` at C:\\path ${x}", "Short\nline"}));
  EXPECT_EQ(app.texts(".btn-copy"), (Texts{"Copy", "Copy"}));
}

TEST_F(SocialCardsTest, ATeaserIsEditedInPlaceAndSavedToTheSidecar) {
  const std::string sidecar = "content/fr/queue/a.social.json";
  // The limit for X is 280 characters: 283 is three over it, and exactly 280 is still allowed.
  const std::string too_long(283, 'x');
  const std::string fixed(280, 'x');
  app.click(".btn-edit-teaser", 1);
  ASSERT_EQ(app.count(".social-card-edit"), 1u) << "the X card only";
  app.input(".social-card-edit", too_long);
  EXPECT_EQ(app.text(".char-count.over"), "283 / 280 — too long");
  // The first edit opens the LinkedIn card as well, which moves the X editor from index 0 to index
  // 1. That is why the next input names an index and the previous one did not.
  ASSERT_EQ(app.count(".social-card-edit"), 2u) << "both, while the teasers hold edits";
  app.input(".social-card-edit", 1, fixed);
  EXPECT_EQ(app.text(".char-count", 1), "280 / 280");

  // The edit is a draft: it stays across selections and is not written until saved.
  app.click(".post-item-title", "B");
  EXPECT_FALSE(app.exists(".social-card-edit")) << "another post's teasers start shown";
  app.click(".post-item-title", "A");
  EXPECT_EQ(app.count(".social-card-edit"), 2u) << "unsaved teasers stay open for editing";
  EXPECT_EQ(app.value(".social-card-edit", 1), fixed);
  EXPECT_EQ(app.text(".btn-save-teasers"), "Save teasers");
  // The file must still hold the old X teaser, whose text begins with "Short", until the save
  // button is clicked.
  EXPECT_NE(read_file(app.path(sidecar)).value_or("").find("Short"), std::string::npos);

  app.click(".btn-save-teasers");
  EXPECT_EQ(app.text(".social-section .status-msg"), "Saved.");
  // The sidecar is parsed before it is compared, so its layout is free to differ. The LinkedIn
  // teaser was never edited and has to survive the save with its special characters.
  const auto saved = parse_social_sidecar(read_file(app.path(sidecar)).value_or(""));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (SocialPosts{.linkedin = "Read `this` at C:\\path ${x}", .twitter = fixed}));
  EXPECT_FALSE(app.exists(".btn-save-teasers"));
  EXPECT_EQ(app.text(".social-card-body", 1), fixed);
}

TEST_F(SocialCardsTest, TeasersAreNotSavedOverASidecarChangedSinceTheEditsBegan) {
  const std::string sidecar = "content/fr/queue/a.social.json";
  app.click(".btn-edit-teaser", 0);
  app.input(".social-card-edit", "Mine");
  const std::string theirs = R"({"linkedin": "Theirs", "twitter": "Theirs too"})";
  // Written behind the application's back, after the edit began from the older content.
  app.write_file(sidecar, theirs);

  app.click(".btn-save-teasers");
  EXPECT_EQ(app.text(".social-section .status-msg"),
            "Save error: the file changed on disk since it was opened");
  EXPECT_EQ(read_file(app.path(sidecar)).value_or(""), theirs);
  EXPECT_EQ(app.value(".social-card-edit", 0), "Mine") << "the edit stays";

  // Reloading gives up the edit and takes the version on disk; it writes nothing, as the last
  // check confirms.
  app.click(".social-section .conflict-actions .btn-small", "Reload from disk");
  EXPECT_EQ(app.value(".social-card-edit", 0), "Theirs");
  // The LinkedIn card was opened by a click and stays open, so the only body shown is that of the
  // X card, at index 0.
  EXPECT_EQ(app.text(".social-card-body", 0), "Theirs too");
  EXPECT_FALSE(app.exists(".btn-save-teasers"));
  EXPECT_EQ(read_file(app.path(sidecar)).value_or(""), theirs);
}

TEST_F(SocialCardsTest, CopyPutsTheExactTeaserOnTheClipboardAndMarksOneCard) {
  app.click(".btn-copy", 0);
  // Stops the test here if nothing was copied, since back() on an empty list is undefined.
  ASSERT_FALSE(app.copies().empty());
  EXPECT_EQ(app.copies().back(), "Read `this` at C:\\path ${x}");
  EXPECT_EQ(app.texts(".btn-copy"), (Texts{"Copied ✓", "Copy"}));

  app.click(".btn-copy", 1);
  EXPECT_EQ(app.copies().back(), "Short\nline");
  EXPECT_EQ(app.texts(".btn-copy"), (Texts{"Copy", "Copied ✓"}));

  // The mark belongs to the panel, not to the post.
  app.click(".post-item-title", "B");
  // B's second teaser has not been copied, yet its button carries the mark: the card's position is
  // remembered, not its text. The copy that follows must still take the text of B.
  EXPECT_EQ(app.texts(".btn-copy"), (Texts{"Copy", "Copied ✓"}));
  app.click(".btn-copy", 0);
  EXPECT_EQ(app.copies().back(), "B in");
}

}  // namespace
}  // namespace quillmoor::test
