#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screens/stylesheet.h"
#include "support/test_app.h"

namespace quillmoor {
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

}  // namespace
}  // namespace quillmoor
