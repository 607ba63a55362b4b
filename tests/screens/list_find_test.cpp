/*
 * Drives the post lists of a whole app through TestApp: files are written first, the project is
 * opened, then keys, clicks and typed text go in and the rendered page is read back through CSS
 * selectors. The list tests share one set of posts and compare row titles, section counts and two
 * row marks: "selected" for the open post and "cursor" for where the arrow keys stand. Other tests
 * cover the shortcuts and the settings dialog. The last one uses 601 posts to check that rows far
 * from the view are left out of the page yet can still be reached.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

// These selectors name no workspace, so after Ctrl+2 the same helpers act on the LinkedIn list.
constexpr const char* kFilter = ".panel-left .list-filter";
constexpr const char* kList = ".panel-left .post-list";

// The posts differ in where they hold the searched text, so each query in the tests points at a
// particular field. GoogleTest builds a new fixture for each test, so files that one test adds do
// not change the counts in another.
class ListFindTest : public testing::Test {
 protected:
  ListFindTest() {
    app.write_file("content/fr/queue/a-portrait.md",
                   post_text({.title = "Élève modèle", .description = "Un portrait"}));
    // Written out in full because this post needs tags and a known body. "pupil" stands in the
    // body and "PME" among the tags, which lets the queries tell a searched field from one that is
    // not.
    app.write_file("content/fr/queue/b-budget.md",
                   "---\ntitle: \"Budget\"\ndescription: \"Chiffres\"\ntags: [finance, PME]\n---\n"
                   "Body about a pupil");
    app.write_file("content/fr/queue/c-notes.md",
                   post_text({.title = "Notes", .description = "Carnet d'ÉLÈVE"}));
    // "launch-2024" is in the file name while the title is French, so a match on it has to come
    // from the name.
    app.write_file("content/fr/blog/d-launch-2024.md",
                   post_text({.title = "Lancement", .status = "published"}));
    app.write_file("content/en/queue/e-tips.md", post_text({.title = "Eleven tips", .lang = "en"}));
  }

  Texts titles() const { return app.texts(".panel-left .post-item-title"); }
  Texts counts() const { return app.texts(".panel-left .section-label"); }
  void filter(std::string_view text) { app.input(kFilter, text); }
  // The title of the row with `cls` ("selected", "cursor"), "" when none has it.
  std::string row_with(std::string_view cls) const {
    // Rows and titles are paired by index, which holds as long as each row has exactly one title.
    // The class is matched as a substring and the first hit wins, so a second marked row would go
    // unnoticed.
    for (std::size_t i = 0; i < app.count(".post-item"); ++i)
      if (app.classes(".post-item", i).find(cls) != std::string::npos)
        return app.text(".post-item .post-item-title", i);
    return {};
  }

  TestApp app;
};

TEST_F(ListFindTest, TheFilterKeepsRowsWhoseTitleDescriptionTagsOrFileNameHoldTheText) {
  struct Case {
    std::string_view query;
    Texts titles;
    Texts counts;
  };
  // "eleve" finds the first post by its title and "Notes" by the "ÉLÈVE" in its description, so
  // both case and accents are ignored. Labels read "2 of 3" under a filter and a bare total
  // without one; a query of spaces counts as no filter.
  const Case cases[] = {
      {"eleve", {"Élève modèle", "Notes"}, {"Queue (2 of 3)", "Published (0 of 1)"}},
      {"ÉLÈVE", {"Élève modèle", "Notes"}, {"Queue (2 of 3)", "Published (0 of 1)"}},
      {"portrait", {"Élève modèle"}, {"Queue (1 of 3)", "Published (0 of 1)"}},
      {"pme", {"Budget"}, {"Queue (1 of 3)", "Published (0 of 1)"}},
      {"launch-2024", {"Lancement"}, {"Queue (0 of 3)", "Published (1 of 1)"}},
      {"pupil", {}, {"Queue (0 of 3)", "Published (0 of 1)"}},  // the body is not searched
      {"  ", {"Élève modèle", "Budget", "Notes", "Lancement"}, {"Queue (3)", "Published (1)"}},
      {"", {"Élève modèle", "Budget", "Notes", "Lancement"}, {"Queue (3)", "Published (1)"}},
  };
  app.open_project();
  EXPECT_EQ(app.attr(kFilter, "placeholder"), "Filter posts");
  EXPECT_EQ(app.attr(kFilter, "aria-label"), "Filter posts");
  for (const auto& c : cases) {
    // The comparisons below do not print the query, so the trace names the case that failed.
    SCOPED_TRACE(std::string(c.query));
    // The app stays open between cases, so each query also has to undo the one before: the blank
    // one brings back four rows after "pupil" left none.
    filter(c.query);
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(counts(), c.counts);
  }
}

TEST_F(ListFindTest, TheFilterStaysWhileSwitchingLanguageAndEscapeClearsIt) {
  app.open_project();
  filter("ELEV");
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.value(kFilter), "ELEV");
  EXPECT_EQ(titles(), Texts{"Eleven tips"});
  // A section without posts keeps its label and reads "0 of 0".
  EXPECT_EQ(counts(), (Texts{"Queue (1 of 1)", "Published (0 of 0)"}));

  app.press(kFilter, "Escape");
  EXPECT_EQ(app.value(kFilter), "");
  EXPECT_EQ(counts(), (Texts{"Queue (1)", "Published (0)"}));
  app.click(".panel-left .tab", "FR");
  // Four is the three queued and one published French posts. "ELEV" would have left two, so the
  // filter was cleared for this language too.
  EXPECT_EQ(titles().size(), 4u);
}

TEST_F(ListFindTest, CtrlFFocusesTheFilterOfTheListShown) {
  app.open_project();
  // Checked first, so that the focus seen after Ctrl+F is known to come from the key.
  EXPECT_FALSE(app.focused(kFilter));
  app.key("Ctrl+F");
  EXPECT_TRUE(app.focused(kFilter));

  app.key("Ctrl+2");
  app.key("Ctrl+F");
  EXPECT_TRUE(app.focused(kFilter)) << "the LinkedIn list's own field";
}

TEST_F(ListFindTest, ArrowsMoveTheCursorOverTheShownRowsAndEnterOpensItsPost) {
  app.open_project();
  EXPECT_EQ(app.attr(kList, "tabindex"), "0") << "the rows are reachable with Tab";
  filter("an");  // "finance" among Budget's tags, and "Lancement"
  // Fatal on mismatch, because the row indexes 0 and 1 used below rely on these two rows in this
  // order.
  ASSERT_EQ(titles(), (Texts{"Budget", "Lancement"}));

  app.press(kList, "ArrowDown");
  EXPECT_EQ(row_with("cursor"), "Budget");
  EXPECT_TRUE(app.revealed(".post-item", 0));
  app.press(kList, "ArrowDown");
  // The second press reaches "Lancement" and the third has nowhere to go; the cursor does not wrap
  // to the top.
  app.press(kList, "ArrowDown");
  EXPECT_EQ(row_with("cursor"), "Lancement") << "the last row shown stops it";
  EXPECT_TRUE(app.revealed(".post-item", 1));
  EXPECT_EQ(row_with("selected"), "") << "moving opens nothing";

  app.press(kList, "Enter");
  EXPECT_EQ(row_with("selected"), "Lancement");
  EXPECT_EQ(app.classes(".post-item", 1), "post-item selected cursor");
  EXPECT_EQ(app.value(".md-editor"), post_text({.title = "Lancement", .status = "published"}));

  app.press(kList, "ArrowUp");
  // One press up already reaches "Budget"; this second one checks that the first row stops the
  // cursor as well.
  app.press(kList, "ArrowUp");
  EXPECT_EQ(row_with("cursor"), "Budget");
  app.press(kList, "Enter");
  EXPECT_EQ(row_with("selected"), "Budget");
}

TEST_F(ListFindTest, ArrowsStartFromTheOpenRowAndEnterKeepsItsDraft) {
  app.open_project();
  app.click(".post-item-title", "Notes");
  // No row has been reached by keys yet, so the step counts from the open post: "Notes" is third
  // and up leads to "Budget", the second.
  app.press(kList, "ArrowUp");
  EXPECT_EQ(row_with("cursor"), "Budget");
  app.press(kList, "ArrowDown");
  EXPECT_EQ(row_with("cursor"), "Notes");

  app.input(".md-editor", "Typed, not saved");
  app.press(kList, "Enter");
  EXPECT_EQ(app.value(".md-editor"), "Typed, not saved")
      << "Enter on the open post does not read it again over its draft";
}

TEST_F(ListFindTest, FromTheFilterDownGoesToTheFirstMatchAndEnterOpensIt) {
  app.open_project();
  app.click(".post-item-title", "Notes");
  // "Notes" does not contain "an" in its title, description or file name, so the open post drops
  // out of the list and cannot serve as the starting point for the arrows.
  filter("an");
  ASSERT_EQ(titles(), (Texts{"Budget", "Lancement"}));

  app.press(kFilter, "ArrowDown");
  EXPECT_TRUE(app.focused(kList));
  EXPECT_EQ(row_with("cursor"), "Budget");
  EXPECT_TRUE(app.revealed(".post-item", 0));
  app.press(kList, "Enter");
  EXPECT_EQ(row_with("selected"), "Budget");
  EXPECT_EQ(app.value(".md-editor"),
            "---\ntitle: \"Budget\"\ndescription: \"Chiffres\"\ntags: [finance, PME]\n---\n"
            "Body about a pupil");

  // Enter in the field opens the first match when the cursor's row is filtered out.
  filter("lancement");
  app.press(kFilter, "Enter");
  EXPECT_EQ(row_with("selected"), "Lancement");
  EXPECT_EQ(row_with("cursor"), "Lancement");

  // Without a match the keys do nothing.
  filter("zzz");
  app.press(kFilter, "ArrowDown");
  app.press(kFilter, "Enter");
  // With no row to go to, ArrowDown leaves the focus in the field instead of handing it to the
  // list, and the post opened before stays in the editor.
  EXPECT_TRUE(app.focused(kFilter));
  EXPECT_EQ(app.value(".md-editor"), post_text({.title = "Lancement", .status = "published"}));
}

TEST_F(ListFindTest, OpeningARowWithTheMouseBringsTheCursorToIt) {
  app.open_project();
  app.click(".post-item-title", "Notes");
  app.press(kList, "ArrowUp");
  ASSERT_EQ(row_with("cursor"), "Budget");

  app.click(".post-item-title", "Lancement");
  EXPECT_EQ(row_with("selected"), "Lancement");
  EXPECT_EQ(row_with("cursor"), "") << "the ring is on the open row, not on Budget";
  // "Lancement" is the fourth row, so up crosses from the published section into the queue and
  // lands on "Notes". Counting from the old cursor on "Budget" would give "Élève modèle" instead.
  app.press(kList, "ArrowUp");
  EXPECT_EQ(row_with("cursor"), "Notes") << "the arrows go on from the row opened";
  app.input(".md-editor", "Typed, not saved");
  EXPECT_EQ(row_with("cursor"), "Notes") << "editing the open post moves nothing";
}

TEST_F(ListFindTest, TheLinkedInListFiltersByTopicTextAndFileNameAndOpensWithEnter) {
  app.write_file("content/fr/linkedin/queue/2025-03-01-cafe.md",
                 linkedin_file("Café du matin", "2025-03-01", "Une tasse et un plan"));
  app.write_file("content/fr/linkedin/queue/2025-03-02-plan.md",
                 linkedin_file("Roadmap", "2025-03-02", "Trois étapes"));
  app.write_file("content/fr/linkedin/published/2025-01-01-old.md",
                 linkedin_file("Vieux post", "2025-01-01", "Déjà publié", "published"));
  app.open_project();
  app.key("Ctrl+2");

  struct Case {
    std::string_view query;
    Texts titles;
    Texts counts;
  };
  // "ETAPES" matches "étapes" in the text of the post, so this list does search the body, unlike
  // the blog list. "01-old" is found in the file name.
  const Case cases[] = {
      {"cafe", {"Café du matin"}, {"Queue (1 of 2)", "Posted (0 of 1)"}},
      {"ETAPES", {"Roadmap"}, {"Queue (1 of 2)", "Posted (0 of 1)"}},
      {"01-old", {"Vieux post"}, {"Queue (0 of 2)", "Posted (1 of 1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query));
    filter(c.query);
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(counts(), c.counts);
  }

  // The filter of the last case, "01-old", is still in force, so the single row left is the one
  // that opens. Reordering the cases would change which post that is.
  app.press(kList, "ArrowDown");
  app.press(kList, "Enter");
  EXPECT_EQ(row_with("selected"), "Vieux post");
  EXPECT_EQ(app.text(".social-card-body"), "Déjà publié");
}

class ShortcutsTest : public testing::Test {
 protected:
  ShortcutsTest() { app.write_file("content/fr/queue/hello.md", post_text({.title = "Hello"})); }

  TestApp app;
};

TEST_F(ShortcutsTest, CtrlDigitsSwitchWorkspacesAndCtrlNOpensTheNewPostForm) {
  app.open_project();
  app.key("Ctrl+2");
  EXPECT_EQ(app.text(".topbar .tab.active"), "LinkedIn");
  app.key("Ctrl+1");
  EXPECT_EQ(app.text(".topbar .tab.active"), "Blog");

  // A post is opened first, so that Ctrl+N has a selection to drop, as the last check expects.
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.text(".panel-center .tab.active"), "Edit selected");
  app.key("Ctrl+N");
  EXPECT_EQ(app.text(".panel-center .tab.active"), "+ New post");
  EXPECT_FALSE(app.exists(".post-item.selected"));
}

TEST_F(ShortcutsTest, TheSettingsDialogTakesTheFocusAndEscapeClosesIt) {
  app.open_project();
  app.click(".btn-icon", "⚙");
  EXPECT_EQ(app.attr(".modal", "role"), "dialog");
  EXPECT_EQ(app.attr(".modal", "aria-modal"), "true");
  EXPECT_TRUE(app.focused(".modal"));

  // Behind the dialog the other shortcuts do nothing.
  app.key("Ctrl+2");
  app.key("Ctrl+F");
  EXPECT_EQ(app.text(".topbar .tab.active"), "Blog");
  EXPECT_TRUE(app.focused(".modal"));

  app.key("Escape");
  EXPECT_FALSE(app.exists(".modal"));
  app.key("Escape");  // with the dialog closed, nothing happens
  EXPECT_FALSE(app.exists(".modal"));
}

// A long list renders the rows near its view only; scrolling, the keys, clicks and the
// filter still reach every post.
TEST(LongList, RendersTheRowsNearItsViewAndReachesEveryPost) {
  TestApp app;
  constexpr int kPublished = 600;
  // Three digits keep the alphabetical order of names and titles the same as the numeric one,
  // which the pixel position of "Post 300" below depends on.
  for (int i = 0; i < kPublished; ++i)
    app.write_file(fmt::format("content/fr/blog/p-{:03}.md", i),
                   post_text({.title = fmt::format("Post {:03}", i), .status = "published"}));
  app.write_file("content/fr/queue/q.md", post_text({.title = "Queued"}));
  app.open_project();
  auto titles = [&] { return app.texts(".panel-left .post-item-title"); };
  auto shows = [&](std::string_view title) {
    const Texts shown = titles();
    return std::find(shown.begin(), shown.end(), title) != shown.end();
  };
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Published (600)"}));
  EXPECT_LT(app.count(".post-item"), 60u);
  EXPECT_TRUE(shows("Queued"));
  EXPECT_FALSE(shows("Post 599"));

  // The page says where the list is: one queued row of 80 px and published rows of 58 px
  // below labels of 27 and 50 px put "Post 300" at 17557 px.
  app.scroll(kList, "17400 600 label:27 queue:80 label-published:50 published:58");
  // The view runs from 17400 to 18000 px, and this row takes 17557 to 17615 px, so it lies wholly
  // inside.
  EXPECT_TRUE(shows("Post 300"));
  EXPECT_FALSE(shows("Queued"));
  EXPECT_FALSE(shows("Post 000"));
  EXPECT_LT(app.count(".post-item"), 60u);
  app.click(".post-item-title", "Post 300");
  EXPECT_EQ(app.value(".md-editor"), post_text({.title = "Post 300", .status = "published"}));

  // The arrow keys walk from the open row, and the row they reach is rendered and shown.
  for (int i = 0; i < 40; ++i) app.press(kList, "ArrowDown");
  // Forty steps from 300 lead to 340, whose top is at 157 + 340 * 58 = 19877 px, below the view
  // reported above, so the keys must have brought new rows into the page. Fatal, since a missing
  // title would make the index below run past the last row.
  ASSERT_TRUE(shows("Post 340"));
  const auto at = app.texts(".post-item-title");
  // The index counts rendered rows, not posts: with the start of the list left out, "Post 340" is
  // not at its place in the full list.
  const std::size_t row =
      static_cast<std::size_t>(std::find(at.begin(), at.end(), "Post 340") - at.begin());
  EXPECT_NE(app.classes(".post-item", row).find("cursor"), std::string::npos);
  EXPECT_TRUE(app.revealed(".post-item", row));

  app.input(".panel-left .list-filter", "post 599");
  // This post is far from the rows rendered so far, so the filter has to search all posts and not
  // just those in the page.
  EXPECT_EQ(titles(), (Texts{"Post 599"}));
  app.input(".panel-left .list-filter", "");
  app.scroll(kList, "0 600");
  EXPECT_TRUE(shows("Queued"));
}

}  // namespace
}  // namespace quillmoor::test
