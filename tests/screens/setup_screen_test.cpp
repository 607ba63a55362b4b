#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace quillmoor::test {
namespace {

TEST(SetupScreen, ExplainsTheExpectedFolder) {
  TestApp app;
  app.start();
  EXPECT_EQ(app.text(".setup-card h1"), "Quillmoor");
  EXPECT_EQ(app.text(".setup-subtitle"),
            "Select your blog project folder. You can configure the LLM provider afterwards.");
  EXPECT_EQ(app.text(".setup-hint"), "Expected structure: content/{fr,en}/{queue,blog}/*.md");
  EXPECT_EQ(app.text(".setup-hint code"), "content/{fr,en}/{queue,blog}/*.md");
  EXPECT_EQ(app.text(".setup-hint", 1), "A Hugo or Jekyll site folder works too.");
  EXPECT_FALSE(app.exists(".setup-recent")) << "nothing opened yet";
  EXPECT_EQ(app.text(".setup-card .btn-primary"), "Open Project Folder");
}

TEST(SetupScreen, ChosenFolderOpensTheLayoutAndIsStoredWithTheOtherSettings) {
  TestApp app;
  app.store_config(
      {.project_path = std::nullopt, .provider = Provider::Claude, .api_key = "sk-ant-1"});
  const std::string folder = app.path("projets/blog été");
  app.write_file("projets/blog été/content/fr/queue/a.md", "---\ntitle: \"A\"\n---\nBody\n");
  app.start();

  app.click(".btn-primary", "Open Project Folder");
  ASSERT_EQ(app.folder_requests().size(), 1u);
  EXPECT_EQ(app.folder_requests()[0].argument, "Select blog project folder");
  app.answer_pick_folder(folder);

  EXPECT_TRUE(app.exists(".layout"));
  EXPECT_EQ(app.text(".topbar-path"), folder);
  EXPECT_EQ(app.text(".provider-badge"), "Claude");
  const auto stored = app.stored_config();
  ASSERT_TRUE(stored);
  EXPECT_EQ(
      *stored,
      (AppConfig{.project_path = folder, .provider = Provider::Claude, .api_key = "sk-ant-1"}));
}

TEST(SetupScreen, CancellingThePickerChangesNothing) {
  TestApp app;
  app.start();
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(std::nullopt);
  EXPECT_TRUE(app.exists(".setup-screen"));
  EXPECT_FALSE(app.stored_config());
  // The button still works after a cancel.
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  EXPECT_TRUE(app.exists(".layout"));
}

TEST(SetupScreen, AnotherOpenDialogIsAbandonedOnceAFolderIsChosen) {
  TestApp app;
  app.start();
  app.click(".btn-primary", "Open Project Folder");
  app.click(".btn-primary", "Open Project Folder");
  ASSERT_EQ(app.folder_requests().size(), 2u);
  app.answer_pick_folder(app.project());
  ASSERT_TRUE(app.exists(".layout"));
  EXPECT_TRUE(app.folder_requests()[1].cancelled);

  // A late answer from the abandoned dialog is dropped.
  app.complete_pick_folder(1, app.path("elsewhere"));
  EXPECT_EQ(app.text(".topbar-path"), app.project());
  EXPECT_EQ(app.stored_config()->project_path, app.project());
}

TEST(SetupScreen, PathThatIsNotUtf8IsStoredWithReplacementCharacters) {
  TestApp app;
  app.start();
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project() + "/caf\xE9");
  EXPECT_EQ(app.text(".topbar-path"), app.project() + "/caf\uFFFD");
  EXPECT_EQ(app.stored_config()->project_path, app.project() + "/caf\uFFFD");
}

// Opens `folder` from the setup screen through the folder dialog, then goes back to it.
void open_and_leave(TestApp& app, const std::string& folder) {
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(folder);
  ASSERT_EQ(app.text(".topbar-path"), folder);
  app.click(".btn-danger", "Change folder");
  ASSERT_TRUE(app.exists(".setup-screen"));
}

TEST(SetupScreen, RecentListsTheLastFiveFoldersAndOneClickOpensEach) {
  TestApp app;
  std::vector<std::string> folders;
  for (const char* name : {"un", "deux", "trois", "quatre", "cinq", "six"}) {
    folders.push_back(app.path(std::string("blogs/") + name));
    std::filesystem::create_directories(folders.back());
  }
  app.write_file("blogs/deux/content/fr/queue/a.md", "---\ntitle: \"Deux A\"\n---\nBody\n");
  app.start();
  for (const std::string& folder : folders) open_and_leave(app, folder);
  open_and_leave(app, folders[2]);  // opened again: back at the head, not listed twice

  using Texts = std::vector<std::string>;
  EXPECT_EQ(app.text(".setup-recent-label"), "Recent");
  const Texts newest_first{folders[2], folders[5], folders[4], folders[3], folders[1]};
  EXPECT_EQ(app.texts(".recent-project"), newest_first);

  // Kept in the state folder: the next start lists them too.
  app.restart();
  EXPECT_EQ(app.texts(".recent-project"), newest_first);

  app.click(".recent-project", folders[1]);
  EXPECT_EQ(app.text(".topbar-path"), folders[1]);
  EXPECT_EQ(app.texts(".post-item-title"), Texts{"Deux A"});
  EXPECT_EQ(app.stored_config()->project_path, folders[1]);
  app.click(".btn-danger", "Change folder");
  EXPECT_EQ(app.texts(".recent-project")[0], folders[1]);
}

TEST(SetupScreen, ARecentFolderThatIsGoneIsMarkedAndOpensNothing) {
  TestApp app;
  const std::string kept = app.path("kept");
  const std::string gone = app.path("gone");
  std::filesystem::create_directories(kept);
  std::filesystem::create_directories(gone);
  app.start();
  open_and_leave(app, gone);
  open_and_leave(app, kept);

  std::filesystem::remove(gone);
  app.restart();
  EXPECT_EQ(app.texts(".recent-project"), (std::vector<std::string>{kept, gone + "not found"}));
  EXPECT_EQ(app.text(".recent-project.missing .recent-project-note"), "not found");
  EXPECT_EQ(app.attr(".recent-project.missing", "title"), "This folder no longer exists");
  EXPECT_TRUE(app.disabled(".recent-project", 1));
  EXPECT_FALSE(app.disabled(".recent-project", 0));

  // A folder removed while the screen shows it is marked when clicked, and not opened.
  std::filesystem::remove(kept);
  app.click(".recent-project", 0);
  EXPECT_TRUE(app.exists(".setup-screen"));
  EXPECT_EQ(app.count(".recent-project.missing"), 2u);
  EXPECT_EQ(app.stored_config()->project_path, std::nullopt);
}

}  // namespace
}  // namespace quillmoor::test
