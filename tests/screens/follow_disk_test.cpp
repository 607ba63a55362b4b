/*
 * Checks how the app follows changes that other programs make in the project folder: which folders
 * it watches, when it reads the lists again, and what becomes of the open post. A test reports a
 * change through the fake folder watcher and then moves the test clock, because the reload waits
 * on a timer so that a burst is read once. The open post is then handled by its state: without
 * edits it takes the new text, with edits it keeps its own and a notice asks. Large bursts go to a
 * background read, which a test can hold back to look at the window in between.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <filesystem>

#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "support/post_files.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// The lists here are in file name order, so the dates don't decide the position: a.md comes before
// b.md, and files added later fall in by name.
class FollowDiskTest : public testing::Test {
 protected:
  FollowDiskTest() {
    app.write_file("quillmoor.yaml", kUsableProjectFile);
    app.write_file("content/fr/queue/a.md", post_text({.title = "A", .date = "2025-01-02"}));
    app.write_file("content/fr/queue/b.md", post_text({.title = "B", .date = "2025-01-01"}));
    app.open_project();
  }

  Texts titles() const { return app.texts(".panel-left .post-item-title"); }

  TestApp app;
};

// Watching belongs to the project layout: it stops on the screen that picks a folder and starts
// again when a project opens.
TEST_F(FollowDiskTest, WatchesTheContentFoldersOfBothLanguagesWhileTheLayoutShows) {
  const Texts watched = app.folder_watcher.folders();
  for (const char* folder :
       {"content/fr/queue", "content/fr/blog", "content/en/queue", "content/en/blog",
        "content/fr/linkedin/queue", "content/en/linkedin/published"})
    EXPECT_NE(std::ranges::find(watched, app.path(folder)), watched.end()) << folder;

  app.click(".btn-small", "Change folder");
  EXPECT_TRUE(app.folder_watcher.folders().empty());

  // A project opened again is watched again, and its changes reach the list.
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  // Compares two vectors, so the folders must come back in the same order too, with none listed
  // twice.
  EXPECT_EQ(app.folder_watcher.folders(), watched);
  app.change_file("content/fr/queue/c.md", post_text({.title = "C"}));
  app.advance(500ms);
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"A", "B", "C"}));
}

TEST(FollowDiskTree, EveryFolderOfATreeIsWatchedNewOnesIncluded) {
  TestApp app;
  app.write_file("quillmoor.yaml",
                 "site_name: S\nsite_url: https://s.example\nauthor: A\ndefault_tags: []\n"
                 "system_prompt: Write.\nsocial_enabled: true\ncontent_paths:\n  langs:\n"
                 "    fr:\n      queue: content/fr/queue\n      blog: \"content/fr/blog/**\"\n");
  // Writing the file creates 2024 and 03 on the way. Both must be watched, although the
  // configuration names just the top of the tree.
  app.write_file("content/fr/blog/2024/03/a.md", post_text({.title = "A"}));
  app.write_file("content/fr/blog/.git/config", "x");
  app.open_project();
  const Texts watched = app.folder_watcher.folders();
  for (const char* folder : {"content/fr/blog", "content/fr/blog/2024", "content/fr/blog/2024/03"})
    EXPECT_NE(std::ranges::find(watched, app.path(folder)), watched.end()) << folder;
  // A .git folder inside the tree is left out of the watch.
  EXPECT_EQ(std::ranges::find(watched, app.path("content/fr/blog/.git")), watched.end());

  // A folder made later is watched from the reload its creation brings.
  app.write_file("content/fr/blog/2025/b.md", post_text({.title = "B"}));
  // Reports the new folder to the app by hand. The reload that follows both lists b.md and works
  // out the watched folders again.
  app.folder_watcher.touch(app.path("content/fr/blog/2025"));
  app.advance(500ms);
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"A", "B"}));
  // Lies in the folder made a moment ago, so it reaches the list through the watch that the last
  // reload added.
  app.change_file("content/fr/blog/2025/c.md", post_text({.title = "C"}));
  app.advance(500ms);
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"A", "B", "C"}));
}

// Calls watched_folders directly, without an app, since the limit is a matter of the configuration
// and the folders on disk.
TEST(FollowDiskTree, AWatchStopsAtItsBound) {
  TempDir dir;
  const std::string root = dir.path().string();
  ProjectConfig config = default_project_config();
  config.content_paths = ContentPaths{{{"fr", {"content/fr/queue", "content/fr/blog/**"}}}};
  // Ten subfolders more than the limit, so the list has to be cut. The result is exactly the
  // limit, not an empty list.
  for (size_t i = 0; i < kMaxWatchedFolders + 10; ++i)
    std::filesystem::create_directories(dir.path() / "content/fr/blog" / std::to_string(i));
  EXPECT_EQ(watched_folders(config, root).size(), kMaxWatchedFolders);
}

TEST_F(FollowDiskTest, ABurstOfChangesReloadsTheListsOnceAndKeepsTheSelection) {
  app.click(".post-item-title", "B");
  app.change_file("content/fr/queue/c.md", post_text({.title = "C", .date = "2025-01-03"}));
  // Takes away the row above B, which moves B from row 1 to row 0. The selection must follow the
  // post, not the row number.
  app.remove_file("content/fr/queue/a.md");
  EXPECT_EQ(titles(), (Texts{"A", "B"})) << "not before the burst has settled";
  EXPECT_EQ(app.pending_timers(), 1u) << "one reload for the burst";

  app.advance(100ms);
  app.change_file("content/fr/queue/d.md", post_text({.title = "D", .date = "2025-01-04"}));
  // A change that comes while a reload is pending joins it and adds no timer of its own.
  EXPECT_EQ(app.pending_timers(), 1u);
  // The clock is now 500 ms past the first change and 400 ms past the last, and one reload has
  // taken in all three.
  app.advance(400ms);
  EXPECT_EQ(titles(), (Texts{"B", "C", "D"}));
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  EXPECT_EQ(app.pending_timers(), 0u);
  EXPECT_FALSE(app.exists(".notice")) << "the open post did not change";
}

TEST_F(FollowDiskTest, TheOpenPostChangedOnDiskIsShownAtOnceWhenItHasNoEdits) {
  app.click(".post-item-title", "B");
  const std::string changed = post_text({.title = "B", .date = "2025-01-01", .body = "New."});
  // Title and date stay the same, so the row looks unchanged and the difference is in the body
  // alone.
  app.change_file("content/fr/queue/b.md", changed);
  app.advance(500ms);
  EXPECT_EQ(app.value(".md-editor"), changed);
  EXPECT_EQ(app.html(".preview-content"), "<p>New.</p>\n");
  EXPECT_FALSE(app.exists(".notice")) << "nothing was unsaved: nothing to ask";

  // What the editor shows is what a save checks against: it writes without a conflict.
  app.input(".md-editor", changed + "\nMore.");
  app.key("Ctrl+S");
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(read_text_file(app.path("content/fr/queue/b.md")).value_or(""), changed + "\nMore.");
}

TEST_F(FollowDiskTest, AnEditedOpenPostKeepsItsTextAndOffersAReload) {
  app.click(".post-item-title", "B");
  // One unsaved edit is enough to turn the silent update of the last test into a question.
  app.input(".md-editor", "# Mine");
  const std::string theirs = post_text({.title = "B", .body = "Theirs."});
  app.change_file("content/fr/queue/b.md", theirs);
  app.advance(500ms);
  EXPECT_EQ(app.value(".md-editor"), "# Mine");
  EXPECT_EQ(app.text(".notice-text"), "This post changed on disk.");

  // The user's choice to give up the edits: the editor takes the file's text and the draft goes
  // with it.
  app.click(".notice-action", "Reload");
  EXPECT_EQ(app.value(".md-editor"), theirs);
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes") << "the edits were dropped";
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(FollowDiskTest, TheOpenPostRemovedOnDiskIsSaidAndCanBeSavedAsNew) {
  app.click(".post-item-title", "B");
  app.input(".md-editor", "# Mine");
  app.remove_file("content/fr/queue/b.md");
  app.advance(500ms);
  // The row goes with the file, but the text in the editor does not depend on the row.
  EXPECT_EQ(titles(), (Texts{"A"}));
  EXPECT_EQ(app.value(".md-editor"), "# Mine") << "the editor keeps the text";
  EXPECT_EQ(app.text(".notice-text"), "This post was removed on disk.");
  app.advance(60s);
  ASSERT_TRUE(app.exists(".notice")) << "it waits for an answer";

  // A file that took the name meanwhile is never replaced, and the draft stays.
  app.write_file("content/fr/queue/b.md", "someone else's");
  app.click(".notice-action", "Save as new");
  EXPECT_EQ(app.text(".notice-text"), "Could not save “b.md”: a file named b.md is there");
  EXPECT_EQ(read_text_file(app.path("content/fr/queue/b.md")).value_or(""), "someone else's");
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes ●");

  // Frees the name, after which the same action can create the file.
  app.remove_file("content/fr/queue/b.md");
  app.advance(500ms);
  app.click(".notice-action", "Save as new");
  EXPECT_EQ(app.text(".notice-text"), "Saved b.md.");
  EXPECT_EQ(read_text_file(app.path("content/fr/queue/b.md")).value_or(""), "# Mine");
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes");
  EXPECT_EQ(titles(), (Texts{"A", "b.md"})) << "listed again, by its name: it has no title now";
}

TEST_F(FollowDiskTest, ALargeBurstIsReadWholeInTheBackgroundAsAWholeLoadWould) {
  app.click(".post-item-title", "B");
  // Background work is queued but not run, which keeps the window in the state between the burst
  // and the end of the read.
  app.background.hold = true;
  // More files than are followed one by one: a checkout, or a folder copied in.
  for (int i = 0; i < 150; ++i)
    app.change_file(fmt::format("content/fr/queue/n{:03}.md", i),
                    post_text({.title = fmt::format("N{:03}", i)}));
  app.remove_file("content/fr/queue/a.md");
  app.advance(500ms);
  EXPECT_EQ(app.text(".section-label", 0), "Queue (2)") << "the lists stay until the read ends";
  EXPECT_EQ(app.background.held(), 1u) << "one read for the burst";

  app.background.release();
  app.run_until_idle();
  // Two posts, less the removed a.md, plus 150 new ones make 151.
  EXPECT_EQ(app.text(".section-label", 0), "Queue (151)");
  // With a.md gone, b.md is first by file name and the n files follow it, so the selected post is
  // now in row 0.
  EXPECT_EQ(app.texts(".panel-left .post-item-title").front(), "B");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  EXPECT_FALSE(app.exists(".notice")) << "the open post did not change";
}

}  // namespace
}  // namespace quillmoor::test
