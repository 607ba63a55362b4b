/*
 * Drives the post list in the left panel by clicking rows, tabs and buttons, then checks the rows
 * shown and the files on disk. The PostListTest fixture writes a small project without opening it,
 * so a test can add files or change the environment first and then call open_project. What is
 * changed on disk after that call stands for another program's work. Rows are counted with the
 * queue first and the published posts after it, while Publish and Delete buttons exist on queued
 * rows only, so a button's index is its row's place in the queue. The suites after the fixture's
 * build their own projects, to cover Hugo layouts and folders that lead outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "support/post_files.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// The French list starts as First (a-first.md) and Second (b-second.md) in the queue, then Old
// (old.md) published. The row and button indexes in the tests count from that order.
class PostListTest : public testing::Test {
 protected:
  // b-second.md is written before a-first.md, so a list in order of creation would not pass for
  // one sorted by name.
  PostListTest() {
    app.write_file("content/fr/queue/b-second.md",
                   post_text({.title = "Second", .date = "2025-02-02"}));
    app.write_file("content/fr/queue/a-first.md",
                   post_text({.title = "First", .date = "2025-01-01"}));
    app.write_file("content/fr/blog/old.md",
                   post_text({.title = "Old", .date = "2024-05-05", .status = "published"}));
    app.write_file("content/en/blog/english.md",
                   post_text({.title = "English", .lang = "en", .status = "published"}));
    // Makes the English queue folder exist while holding no post, which is the "Queue (0)" case.
    app.write_file("content/en/queue/.keep", "");
    // The site's data script, which every publish runs, trusted.
    app.write_file("scripts/generate-blog-data.js", "");
    app.trust_command();
  }

  bool exists(std::string_view relative) const { return fs::exists(app.path(relative)); }
  Texts titles() const { return app.texts(".panel-left .post-item-title"); }
  // Compares the whole class string, so a row with a further class would not count. It returns the
  // first match, or an empty string when no row is selected. Where two rows can be highlighted,
  // check the classes row by row instead.
  std::string selected_title() const {
    for (std::size_t i = 0; i < app.count(".post-item"); ++i)
      if (app.classes(".post-item", i) == "post-item selected")
        return app.text(".post-item .post-item-title", i);
    return {};
  }

  TestApp app;
};

TEST_F(PostListTest, ShowsTheQueueAndPublishedSectionsOfTheListLanguage) {
  app.open_project();
  EXPECT_EQ(app.texts(".panel-left .tab"), (Texts{"FR", "EN"}));
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active");
  EXPECT_EQ(app.classes(".panel-left .tab", 1), "tab");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (2)", "Published (1)"}));
  EXPECT_EQ(app.classes(".panel-left .section-label", 1), "section-label section-label-published");
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"})) << "sorted by file name";
  EXPECT_EQ(app.texts(".post-item-date"), (Texts{"2025-01-01", "2025-02-02", "2024-05-05"}));
  // Two queued rows with two buttons each make four; the published row adds none.
  EXPECT_EQ(app.texts(".post-item-actions button"), (Texts{"Publish", "✕", "Publish", "✕"}))
      << "queued rows only";
  EXPECT_EQ(app.classes(".post-item-actions button", 0), "btn-micro btn-publish");
  EXPECT_EQ(app.classes(".post-item-actions button", 1), "btn-micro btn-delete");

  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.classes(".panel-left .tab", 1), "tab active");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (0)", "Published (1)"}));
  EXPECT_EQ(titles(), (Texts{"English"}));
  EXPECT_FALSE(app.exists(".post-item-actions"));
}

// The stray post says lang "fr" but lies in the English queue folder, and the folder decides.
TEST_F(PostListTest, ListLanguageFollowsTheFoldersNotTheFrontMatter) {
  app.write_file("content/en/queue/stray.md", post_text({.title = "Stray", .lang = "fr"}));
  app.open_project();
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(titles(), (Texts{"Stray", "English"}));
}

TEST_F(PostListTest, ClickingARowSelectsItButItsButtonsDoNot) {
  app.open_project();
  app.click(".post-item-date", 1);
  EXPECT_EQ(selected_title(), "Second");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item");

  // Deleting another row leaves the selection as it was.
  app.click(".btn-delete", 0);
  // Second moves from row 1 to row 0 here and stays selected, so the selection follows the post
  // and not its position.
  EXPECT_EQ(titles(), (Texts{"Second", "Old"}));
  EXPECT_EQ(selected_title(), "Second");

  app.click(".post-item-title", "Old");
  EXPECT_EQ(selected_title(), "Old");
  // First is gone, so button 0 now belongs to Second. Its row would become the selected one if the
  // click went through to it.
  app.click(".btn-publish", 0);
  EXPECT_EQ(selected_title(), "Old") << "the button's click must not reach its row";
}

TEST_F(PostListTest, PublishMovesThePostAndItStaysHighlighted) {
  app.write_file("content/fr/queue/b-second.social.json", R"({"linkedin":"l","twitter":"t"})");
  app.open_project();
  app.click(".post-item-title", "Second");
  app.click(".btn-publish", 1);

  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Published (2)"}));
  // The order looks unchanged, but Second now heads the published section, because b-second.md
  // sorts before old.md.
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"}));
  EXPECT_EQ(app.classes(".post-item", 1), "post-item selected") << "the published row";
  // Only First still has buttons, since a published row carries none.
  EXPECT_EQ(app.count(".post-item-actions"), 1u);
  EXPECT_EQ(app.text(".status-badge"), "published") << "the open post follows its file";

  EXPECT_FALSE(exists("content/fr/queue/b-second.md"));
  // The teasers file has to move along with its post; left in the queue, it would belong to no
  // post.
  EXPECT_FALSE(exists("content/fr/queue/b-second.social.json"));
  EXPECT_TRUE(exists("content/fr/blog/b-second.social.json"));
  const auto published = read_text_file(app.path("content/fr/blog/b-second.md"));
  ASSERT_TRUE(published);
  EXPECT_NE(published->find("status: \"published\""), std::string::npos);
  EXPECT_EQ(app.site_script.runs, Texts{app.project()}) << "the site data is rebuilt once";
}

// The post was dated 2025-01-01, so finding the clock's day in the file shows that publishing
// replaces the date already there.
TEST_F(PostListTest, PublishDatesThePostWithTheClocksDay) {
  app.clock.day = "2031-05-06";
  app.open_project();
  app.click(".btn-publish", 0);
  const auto published = read_text_file(app.path("content/fr/blog/a-first.md"));
  ASSERT_TRUE(published);
  EXPECT_NE(published->find("date: \"2031-05-06\""), std::string::npos) << *published;
}

TEST_F(PostListTest, DeleteRemovesThePostAndItsSidecarWhileThePreviewKeepsIt) {
  app.write_file("content/fr/queue/a-first.social.json", R"({"linkedin":"l","twitter":"t"})");
  app.open_project();
  app.click(".post-item-title", "First");
  app.click(".btn-delete", 0);

  EXPECT_EQ(titles(), (Texts{"Second", "Old"}));
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Published (1)"}));
  // Deleting the open post takes away its row and with it the highlight, but does not close what
  // the preview shows.
  EXPECT_EQ(selected_title(), "");
  EXPECT_FALSE(exists("content/fr/queue/a-first.md"));
  EXPECT_FALSE(exists("content/fr/queue/a-first.social.json"));
  EXPECT_TRUE(app.exists(".preview-meta")) << "the deleted post is still shown";
  EXPECT_TRUE(app.site_script.runs.empty()) << "only a publish rebuilds the site data";
}

// Three failures in a row: publishing and deleting Second, whose file has gone, and publishing
// First, whose name is taken in the published folder. Second still being listed at the end shows
// that these failures do not reload the lists.
TEST_F(PostListTest, FailingActionsChangeNothingAndSayNothing) {
  app.write_file("content/fr/blog/a-first.md", post_text({.title = "Published first"}));
  app.open_project();
  // Gone from disk since the lists were loaded, and taken in the published folder.
  fs::remove(app.path("content/fr/queue/b-second.md"));

  app.click(".btn-publish", 1);
  app.click(".btn-delete", 1);
  app.click(".btn-publish", 0);
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Published first", "Old"}));
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_TRUE(exists("content/fr/queue/a-first.md"));
}

// The byte E9 alone is not valid UTF-8 and is shown as U+FFFD, which is the real name of the
// second file. A post remembered by its shown name would therefore be saved, published or deleted
// as the wrong file.
TEST_F(PostListTest, ANameThatIsNotUtf8IsSavedPublishedAndDeletedByItsOwnBytes) {
  // "c\xE9.md" shows as "c\uFFFD.md", the name of another file beside it.
  const std::string latin = "content/fr/queue/c\xE9.md";
  const std::string shown = "content/fr/queue/c\xEF\xBF\xBD.md";
  const std::string other = post_text({.title = "Shown name"});
  app.write_file(latin, post_text({.title = "Latin"}));
  app.write_file(shown, other);
  app.write_file("content/fr/queue/d\xE9.md", post_text({.title = "Doomed"}));
  app.open_project();
  // Finds a button's index from a title, which works because queued rows come first in titles().
  // It holds for queued posts only: a published title gives an index past the last button, and so
  // does one that is not found.
  const auto queue_index = [&](const std::string& title) {
    const Texts queue = titles();
    return static_cast<std::size_t>(std::find(queue.begin(), queue.end(), title) - queue.begin());
  };

  app.click(".post-item-title", "Latin");
  const std::string edited = post_text({.title = "Latin edited"});
  app.input(".md-editor", edited);
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  // Read back through the raw byte name: the edit must land in the file it was opened from.
  EXPECT_EQ(read_text_file(app.path(latin)).value_or(""), edited);

  app.click(".btn-publish", queue_index("Latin edited"));
  EXPECT_FALSE(exists(latin));
  EXPECT_TRUE(exists("content/fr/blog/c\xE9.md"));

  app.click(".btn-delete", queue_index("Doomed"));
  EXPECT_FALSE(exists("content/fr/queue/d\xE9.md"));

  EXPECT_EQ(read_text_file(app.path(shown)).value_or(""), other) << "the other file is untouched";
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Shown name", "Latin edited", "Old"}));
}

// The filler is 17 << 20 bytes, 17 MiB. The front matter at the top is valid, yet the row shows
// the file name for a title and the reason in place of the date.
TEST_F(PostListTest, AFileTooLargeToOpenIsListedByNameAndDoesNotOpen) {
  app.write_file("content/fr/queue/c-big.md",
                 post_text({.title = "Big", .date = "2025-03-03"}) + std::string(17 << 20, 'x'));
  app.open_project();
  EXPECT_EQ(titles(), (Texts{"First", "Second", "c-big.md", "Old"}));
  EXPECT_EQ(app.text(".post-item-date", 2), "too large to open");
  app.click(".post-item-title", "c-big.md");
  EXPECT_EQ(selected_title(), "");
  EXPECT_FALSE(app.exists(".md-editor"));
}

TEST_F(PostListTest, APostIsReadWhenItIsOpenedAndOneGoneSaysSo) {
  app.open_project();
  // The lists hold no text: what opens is the file as it is now.
  app.write_file("content/fr/queue/a-first.md",
                 post_text({.title = "First", .date = "2025-01-01", .body = "Written later."}));
  app.click(".post-item-title", "First");
  EXPECT_NE(app.value(".md-editor").find("Written later."), std::string::npos);

  // Removed after the lists were loaded, so the row is still there to click. The failed opening
  // drops that row and leaves First open and selected.
  fs::remove(app.path("content/fr/queue/b-second.md"));
  app.click(".post-item-title", "Second");
  EXPECT_EQ(app.text(".notice-text"), "Could not open the post: the file could not be read.");
  EXPECT_EQ(titles(), (Texts{"First", "Old"})) << "the lists are read again";
  EXPECT_EQ(selected_title(), "First");
}

// The highlight goes by file name, and a-first.md is in both folders: row 0 is the queued one, row
// 2 the published one. Row 1, b-second.md, shows that other rows stay plain.
TEST_F(PostListTest, EveryRowWithTheSelectedFileNameIsHighlighted) {
  app.write_file("content/fr/blog/a-first.md", post_text({.title = "Published first"}));
  app.open_project();
  app.click(".post-item-title", "Published first");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  EXPECT_EQ(app.classes(".post-item", 2), "post-item selected");
  EXPECT_EQ(app.classes(".post-item", 1), "post-item");

  // The selection outlives a change of list language.
  app.click(".panel-left .tab", "EN");
  app.click(".panel-left .tab", "FR");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
}

// The chosen list language is not kept across a change of mode: EN was picked before leaving, and
// FR is active on return.
TEST_F(PostListTest, ListLanguageStartsAtFrenchWhenBlogModeIsShownAgain) {
  app.open_project();
  app.click(".panel-left .tab", "EN");
  app.click(".topbar .tab", "LinkedIn");
  app.click(".topbar .tab", "Blog");
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active");
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"}));
}

TEST_F(PostListTest, DeleteGoesToTheTrashAndUndoBringsThePostBack) {
  // Same arguments as in the fixture, so this is the text a-first.md had before the delete, to
  // compare with what Undo brings back.
  const std::string first = post_text({.title = "First", .date = "2025-01-01"});
  app.write_file("content/fr/queue/a-first.social.json", R"({"linkedin":"l","twitter":"t"})");
  app.open_project();
  app.click(".btn-delete", 0);

  EXPECT_EQ(titles(), (Texts{"Second", "Old"}));
  EXPECT_EQ(app.text(".notice-text"), "Deleted “First”.");
  EXPECT_EQ(app.texts(".notice-action"), (Texts{"Undo"}));
  EXPECT_TRUE(fs::exists(app.trash() / "a-first.md"));
  EXPECT_TRUE(fs::exists(app.trash() / "a-first.social.json"));

  app.click(".notice-action", "Undo");
  EXPECT_FALSE(app.exists(".notice"));
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"}));
  EXPECT_EQ(read_file(app.path("content/fr/queue/a-first.md")).value_or(""), first);
  EXPECT_EQ(read_file(app.path("content/fr/queue/a-first.social.json")).value_or(""),
            R"({"linkedin":"l","twitter":"t"})");
  // Undo moves the files out of the trash. A copy left behind would fail here.
  EXPECT_TRUE(fs::is_empty(app.trash()));
}

TEST_F(PostListTest, AnUndoThatCannotRestoreSaysWhy) {
  app.open_project();
  app.click(".btn-delete", 0);
  // First has already gone, so button 0 is now Second's. Both deletes fall under one notice, and
  // its Undo has two posts to restore.
  app.click(".btn-delete", 0);
  // Only First's file is taken from the trash, so the Undo half succeeds: Second returns, and the
  // notice gives the reason for First.
  fs::remove(app.trash() / "a-first.md");  // emptied from the file manager meanwhile
  app.click(".notice-action", "Undo");
  EXPECT_EQ(app.text(".notice-text"),
            "Could not restore from the trash: No such file or directory");
  EXPECT_EQ(titles(), (Texts{"Second", "Old"})) << "what is still in the trash comes back";
}

TEST_F(PostListTest, UndoGivesAPostWhoseNameWasTakenMeanwhileAFreeOne) {
  app.write_file("content/fr/queue/a-first.social.json", "teasers");
  app.open_project();
  app.click(".btn-delete", 0);
  // The newcomer takes the name a-first.md while the old post is in the trash. Undo must not write
  // over it, so the old post comes back as a-first-2.md.
  app.change_file("content/fr/queue/a-first.md", post_text({.title = "Newcomer"}));
  app.click(".notice-action", "Undo");
  app.advance(500ms);
  EXPECT_EQ(titles(), (Texts{"First", "Newcomer", "Second", "Old"})) << "a-first-2.md sorts first";
  EXPECT_TRUE(exists("content/fr/queue/a-first-2.md"));
  // The teasers file takes the post's new name too; under the old one it would pass for the
  // newcomer's.
  EXPECT_EQ(read_file(app.path("content/fr/queue/a-first-2.social.json")).value_or(""), "teasers");
}

// The notice gathers the deletes made while it shows, and one Undo restores them all. Once it has
// gone, its posts stay deleted and the next notice covers only later deletes.
TEST_F(PostListTest, DeletesWhileTheNoticeShowsShareOneUndo) {
  app.open_project();
  app.click(".btn-delete", 0);
  app.click(".btn-delete", 0);
  EXPECT_EQ(titles(), (Texts{"Old"}));
  EXPECT_EQ(app.text(".notice-text"), "Deleted 2 posts.");
  app.click(".notice-action", "Undo");
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"}));

  // Once the notice has gone, the next delete starts a notice of its own.
  app.click(".btn-delete", 0);
  // Eleven seconds are enough for the notice to go away by itself, and the chance to undo First
  // goes with it.
  app.advance(11s);
  EXPECT_FALSE(app.exists(".notice"));
  app.click(".btn-delete", 0);
  EXPECT_EQ(app.text(".notice-text"), "Deleted “Second”.");
  app.click(".notice-action", "Undo");
  EXPECT_EQ(titles(), (Texts{"Second", "Old"})) << "only the post of that notice comes back";
}

TEST_F(PostListTest, ATrashThatCannotTakeThePostDeletesNothingAndSaysWhy) {
  app.write_file("not-a-folder", "");
  // The trash is placed under this variable's folder. Pointing it at a plain file makes the trash
  // folder impossible to create, hence the "Not a directory" in the notice. It is set before the
  // project is opened.
  app.environment.variables["XDG_DATA_HOME"] = app.path("not-a-folder");
  app.open_project();
  app.click(".btn-delete", 0);
  EXPECT_EQ(app.text(".notice-text"), "Could not delete “First”: Not a directory");
  EXPECT_FALSE(app.exists(".notice-action"));
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"}));
  // A post that cannot go to the trash is kept, not deleted for good.
  EXPECT_TRUE(exists("content/fr/queue/a-first.md"));
  EXPECT_FALSE(app.exists(".status-msg"));
}

// The open post differs from what is now on disk, so publishing would put out a text the user has
// not seen. It is refused before a file is moved or the site script is run.
TEST_F(PostListTest, TheOpenPostIsNotPublishedAfterAnotherProgramReplacedIt) {
  app.open_project();
  app.click(".post-item-title", "First");
  const std::string theirs = post_text({.title = "First, theirs", .date = "2025-01-01"});
  app.write_file("content/fr/queue/a-first.md", theirs);
  app.click(".btn-publish", 0);
  EXPECT_EQ(titles(), (Texts{"First", "Second", "Old"})) << "the lists stay as they are";
  EXPECT_EQ(read_file(app.path("content/fr/queue/a-first.md")).value_or(""), theirs);
  EXPECT_FALSE(exists("content/fr/blog/a-first.md"));
  EXPECT_TRUE(app.site_script.runs.empty());

  // A post that is not open publishes as it is on disk.
  app.write_file("content/fr/queue/b-second.md", post_text({.title = "Second, theirs"}));
  // Index 1 is still Second because the refused publish left First in the queue. Having never been
  // opened, Second has no earlier text to differ from.
  app.click(".btn-publish", 1);
  EXPECT_TRUE(exists("content/fr/blog/b-second.md"));
}

// With a hugo.toml in the project, the front matter decides the section and not the folder: the
// post with draft: true is queued, the others are published.
TEST(SiteLayoutList, AHugoSiteListsItsDraftsAsTheQueueAndAnEmptyLanguageSaysWhereItLooked) {
  TestApp app;
  app.write_file("hugo.toml",
                 "title = 'Site'\ndefaultContentLanguage = 'fr'\n[languages.fr]\ncontentDir = "
                 "'content/fr'\n[languages.en]\ncontentDir = 'content/en'\n");
  // In Hugo, _index.md describes a section and is not a post, so it is missing from the counts
  // below. paquet/index.md is a post with a folder of its own and is listed.
  app.write_file("content/fr/blog/_index.md", post_text({.title = "Section"}));
  app.write_file("content/fr/posts/2024/publie.md", post_text({.title = "Publié"}));
  app.write_file("content/fr/posts/2024/ebauche.md", "---\ntitle: Ébauche\ndraft: true\n---\nx");
  app.write_file("content/fr/posts/paquet/index.md", post_text({.title = "Paquet"}));
  app.open_project();
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Published (2)"}));
  // Published rows are sorted by path within the posts folder, so 2024/publie.md comes before
  // paquet/index.md although "Paquet" would come first by title.
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"Ébauche", "Publié", "Paquet"}));
  EXPECT_EQ(app.count(".panel-left .empty-hint"), 0u);

  app.click(".panel-left .tab", "EN");
  // The English list looks in the English content folder's blog section, never in the
  // folders of our own layout.
  EXPECT_EQ(app.text(".panel-left .empty-hint"),
            "No posts found in content/en/posts. To read them from elsewhere, set content_paths "
            "in quillmoor.yaml (langs, then en, then queue and blog; a path ending in /** takes "
            "in its subfolders).");
}

// Both languages share one folder here and differ by suffix: mer.md is in the default language,
// French, and mer.en.md is its English translation.
TEST(SiteLayoutList, ASubfolderPostIsHighlightedSavedWhereItIsAndLinksToItsTranslation) {
  TestApp app;
  app.write_file("hugo.toml",
                 "title = 'Site'\ndefaultContentLanguage = 'fr'\n[languages.fr]\n"
                 "[languages.en]\n");
  app.write_file("content/posts/2024/mer.md", "---\ntitle: La mer\n---\nx");
  app.write_file("content/posts/2024/mer.en.md", "---\ntitle: The sea\n---\ny");
  app.open_project();
  app.click(".post-item-title", "La mer");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  EXPECT_EQ(app.text(".pair-link"), "Other language: The sea");

  // Whichever list is shown, the link names the open post's translation.
  app.click(".panel-left .tab", "EN");
  // Changing the list does not change the open post: La mer is still open, so the link still leads
  // to The sea.
  EXPECT_EQ(app.text(".pair-link"), "Other language: The sea");
  app.click(".pair-link");
  // Following the link opened The sea, which is row 0 of the English list now shown, and the link
  // turned round to point at La mer.
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  EXPECT_EQ(app.text(".pair-link"), "Other language: La mer");

  app.input(".md-editor", "---\ntitle: The sea\n---\nchanged");
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(read_file(app.path("content/posts/2024/mer.en.md")).value_or(""),
            "---\ntitle: The sea\n---\nchanged");
  // The save must keep the 2024 subfolder. A path rebuilt from the posts folder and the bare file
  // name would have made a second copy here.
  EXPECT_FALSE(std::filesystem::exists(app.path("content/posts/mer.en.md")));
}

TEST(OutsideFolders, AListWhoseFolderLeadsOutOfTheProjectIsEmptyAndSaysWhy) {
  // Declared before the app so that it is destroyed after it: the links' target exists for as long
  // as the app does.
  const TempDir outside;
  TestApp app;
  app.write_file("content/en/queue/hello.md", post_text({.title = "Hello", .lang = "en"}));
  // Creates content/fr and content/fr/linkedin, which the links below need, since create_symlink
  // does not make parent folders.
  app.write_file("content/fr/linkedin/published/.keep", "");
  fs::create_symlink(outside.path(), app.path("content/fr/queue"));
  fs::create_symlink(outside.path(), app.path("content/fr/linkedin/queue"));
  // The temporary stream closes at the end of the statement, so the post is complete before the
  // project is opened. It would show up in both French lists if the links were followed.
  std::ofstream(outside.path() / "x.md") << post_text({.title = "Outside"});
  app.open_project();
  EXPECT_EQ(app.count(".panel-left .post-item"), 0u);
  EXPECT_EQ(app.text(".panel-left .empty-hint"),
            "content/fr/queue is not read: it leads outside the project folder. No posts found "
            "in content/fr/queue or content/fr/blog. To read them from elsewhere, set "
            "content_paths in quillmoor.yaml (langs, then fr, then queue and blog; a path ending "
            "in /** takes in its subfolders).");

  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.count(".panel-left .post-item"), 0u);
  EXPECT_EQ(app.text(".panel-left .empty-hint"),
            "content/fr/linkedin/queue is not read: it leads outside the project folder.");
  // The refusal belongs to the French folder alone, so changing language has to clear the hint.
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.count(".panel-left .empty-hint"), 0u) << "the English folders are read";
}

}  // namespace
}  // namespace quillmoor::test
