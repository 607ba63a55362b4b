#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quillmoor::test
