#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screens/notice.h"
#include "screens/stylesheet.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

TEST(RootView, ShowsSetupScreenUntilAFolderIsStored) {
  TestApp app;
  app.start();
  EXPECT_TRUE(app.exists(".setup-screen"));
  EXPECT_FALSE(app.exists(".layout"));
  EXPECT_FALSE(app.stored_config()) << "showing the setup screen writes nothing";
}

TEST(RootView, OpensOnTheMainLayoutWhenAFolderIsStored) {
  TestApp app;
  app.open_project();
  EXPECT_TRUE(app.exists(".layout"));
  EXPECT_FALSE(app.exists(".setup-screen"));
}

TEST(RootView, RendersTheStylesheetFirstOnBothScreens) {
  for (const bool with_folder : {false, true}) {
    SCOPED_TRACE(with_folder ? "main layout" : "setup screen");
    TestApp app;
    with_folder ? app.open_project() : app.start();
    EXPECT_TRUE(app.dump().starts_with("<style>")) << app.dump();
    EXPECT_EQ(app.count("style"), 1u);
    EXPECT_EQ(app.text("style"), kStylesheet);
  }
}

TEST(RootView, DetectsTheSystemThemeOnce) {
  struct Case {
    std::optional<bool> answer;
    const char* title;
    const char* icon;
  };
  const Case cases[] = {
      {true, "Switch to dark mode", "🌙"},
      {false, "Switch to light mode", "☀"},
      {std::nullopt, "Switch to light mode", "☀"},  // no boolean: stays dark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TestApp app;
    app.open_project();
    ASSERT_EQ(app.scheme_requests().size(), 1u);
    app.answer_prefers_light(c.answer);
    EXPECT_EQ(app.attr(".btn-theme", "title"), c.title);
    EXPECT_EQ(app.text(".btn-theme"), c.icon);
  }
}

TEST(RootView, ThemeDetectionOutlivesTheScreenChange) {
  TestApp app;
  app.start();
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  ASSERT_TRUE(app.exists(".layout"));
  app.answer_prefers_light(true);
  EXPECT_EQ(app.text(".btn-theme"), "🌙");
  EXPECT_EQ(app.scheme_requests().size(), 1u);
}

TEST(RootView, APageThatKeepsFailingComesBackWithoutTheSelectionEachTime) {
  constexpr const char* kEmptyPreview = "Select a post or generate a new one to preview it here.";
  TestApp app;
  app.write_file("content/fr/queue/a.md", post_text({.title = "Crashing"}));
  app.write_file("content/fr/linkedin/queue/b.md",
                 linkedin_file("Crashing too", "2025-03-01", "Body"));
  app.open_project();
  // Both workspaces have a selection, and the blog's editor is open.
  app.click(".tab", "LinkedIn");
  app.click(".panel-left .post-item", 0);
  app.click(".tab", "Blog");
  app.click(".post-item", 0);
  ASSERT_TRUE(app.exists(".md-editor"));
  ASSERT_TRUE(app.exists(".preview-content"));

  // Twice: the views wait again after the first failure.
  for (int failure = 1; failure <= 2; ++failure) {
    SCOPED_TRACE(failure);
    app.fail_page();
    EXPECT_EQ(app.text(".notice-text"), "The preview stopped working on this post.");
    EXPECT_EQ(app.text(".panel-right"), kEmptyPreview);
    EXPECT_FALSE(app.exists(".md-editor"));
    app.click(".tab", "LinkedIn");
    EXPECT_EQ(app.text(".panel-right"), kEmptyPreview);
    EXPECT_TRUE(app.exists(".panel-left .post-item")) << "the lists stay";
    app.click(".tab", "Blog");
    app.click(".post-item", 0);
    ASSERT_TRUE(app.exists(".preview-content")) << "the post can be selected again";
    app.advance(kNoticeLifetime);
    ASSERT_FALSE(app.exists(".notice-text"));
  }
}

}  // namespace
}  // namespace quillmoor::test
