/*
 * Drives the main screen through TestApp and checks what the page then holds, from the top bar,
 * tabs and theme to the settings dialog and the notice about the project file. Project files and a
 * stored config are put in place first, then the project is opened or the app started, so that
 * loading finds them. After that a test clicks by selector and label and reads back text, classes
 * or attributes. Replies from outside the page, such as the preferred colour scheme or a picked
 * folder, are fed in with the answer_ calls. Every TestApp is fresh, so tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

TEST(MainLayout, TopBarShowsProjectModeAndProvider) {
  TestApp app;
  app.open_project();
  EXPECT_EQ(app.text(".topbar-title"), "Quillmoor");
  EXPECT_EQ(app.text(".topbar-project-name"), "Plenvo") << "the default site name";
  EXPECT_EQ(app.texts(".topbar .mode-tabs .tab"), (Texts{"Blog", "LinkedIn"}));
  EXPECT_EQ(app.classes(".topbar .mode-tabs .tab", 0), "tab active");
  EXPECT_EQ(app.classes(".topbar .mode-tabs .tab", 1), "tab");
  EXPECT_EQ(app.text(".topbar-path"), app.project());
  EXPECT_EQ(app.text(".provider-badge"), "DeepSeek");
  // The texts come in page order, and the mode tabs are buttons too. That makes "Change folder"
  // index 3 in the class check below: Blog 0, LinkedIn 1, ↻ 2.
  EXPECT_EQ(app.texts(".topbar button"),
            (Texts{"Blog", "LinkedIn", "↻", "Change folder", "☀", "⚙"}));
  EXPECT_EQ(app.classes(".topbar button", 3), "btn-small btn-danger");
  EXPECT_EQ(app.attr(".btn-icon", "title"), "Settings");
  // Both ↻ and "Change folder" carry btn-small, so this lookup relies on ↻ standing first in the
  // bar.
  EXPECT_EQ(app.attr(".topbar .btn-small", "title"), "Read the lists again");
  EXPECT_EQ(app.classes(".panels .panel", 0), "panel panel-left");
  EXPECT_EQ(app.classes(".panels .panel", 1), "panel panel-center");
  EXPECT_EQ(app.classes(".panels .panel", 2), "panel panel-right");
}

// Both values differ from the defaults, "Plenvo" and DeepSeek, so a bar that ignored the file or
// the chosen provider would fail here.
TEST(MainLayout, ProjectNameComesFromTheProjectFile) {
  TestApp app;
  app.write_file("quillmoor.yaml",
                 "site_name: Carnet\nsite_url: https://carnet.example\nauthor: A\n"
                 "default_tags: []\nsystem_prompt: Write.\nsocial_enabled: false\n");
  app.open_project(Provider::Claude);
  EXPECT_EQ(app.text(".topbar-project-name"), "Carnet");
  EXPECT_EQ(app.text(".provider-badge"), "Claude");
}

TEST(MainLayout, TabsSwitchTheWorkspace) {
  TestApp app;
  app.open_project();
  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.classes(".topbar .mode-tabs .tab", 0), "tab");
  EXPECT_EQ(app.classes(".topbar .mode-tabs .tab", 1), "tab active");
  EXPECT_EQ(app.count(".panels .panel"), 3u);
  app.click(".tab", "Blog");
  EXPECT_EQ(app.classes(".topbar .mode-tabs .tab", 0), "tab active");
  EXPECT_EQ(app.count(".panels .panel"), 3u);
}

// The first click goes to the opposite of the detected scheme, and later ones swap light and dark.
// The icon and the title name the theme a click would bring, not the one shown: under "light" the
// button is a moon.
TEST(MainLayout, ThemeButtonTogglesTheBodyClass) {
  TestApp app;
  app.open_project();
  app.answer_prefers_light(false);
  EXPECT_EQ(app.body_class(), std::nullopt) << "no class until the button is used";

  app.click(".btn-theme");
  EXPECT_EQ(app.body_class(), "light");
  EXPECT_EQ(app.attr(".btn-theme", "title"), "Switch to dark mode");
  EXPECT_EQ(app.text(".btn-theme"), "🌙");

  app.click(".btn-theme");
  EXPECT_EQ(app.body_class(), "dark");
  EXPECT_EQ(app.attr(".btn-theme", "title"), "Switch to light mode");
  EXPECT_EQ(app.text(".btn-theme"), "☀");
}

// With light detected, the same first click must give "dark". A button that started from a fixed
// theme would pass only one of these two tests.
TEST(MainLayout, ThemeButtonStartsFromTheDetectedLightTheme) {
  TestApp app;
  app.open_project();
  app.answer_prefers_light(true);
  EXPECT_EQ(app.body_class(), std::nullopt) << "the detected theme sets no class";
  app.click(".btn-theme");
  EXPECT_EQ(app.body_class(), "dark");
  EXPECT_EQ(app.text(".btn-theme"), "☀");
}

TEST(MainLayout, ChosenThemeComesBackWithThePageAfterAReload) {
  TestApp app;
  app.open_project();
  app.answer_prefers_light(false);
  app.click(".btn-theme");
  // No new answer about the preferred scheme follows this load, so the class has to come from the
  // earlier click.
  app.load();  // the web process died and the page was loaded again
  EXPECT_EQ(app.body_class(), "light");
  EXPECT_EQ(app.text(".btn-theme"), "🌙");

  // The choice outlives the layout: back to the setup screen and into the project again.
  app.click(".btn-small", "Change folder");
  EXPECT_EQ(app.body_class(), "light");
}

TEST(MainLayout, ChangeFolderReturnsToSetupAndForgetsOnlyTheFolder) {
  TestApp app;
  // Provider and key are set to values that can be told from an empty config, so the comparison
  // below shows that leaving the folder clears project_path and keeps the other two.
  app.store_config({.project_path = app.project(), .provider = Provider::Claude, .api_key = "k"});
  app.start();
  app.click(".btn-small", "Change folder");
  EXPECT_TRUE(app.exists(".setup-screen"));
  EXPECT_FALSE(app.exists(".layout"));
  EXPECT_EQ(
      app.stored_config(),
      (AppConfig{.project_path = std::nullopt, .provider = Provider::Claude, .api_key = "k"}));

  // Choosing the same folder again brings the layout back, in the mode left.
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  EXPECT_TRUE(app.exists(".layout"));
  EXPECT_EQ(app.stored_config()->project_path, app.project());
}

// The same button opens and closes the dialog, so it must stay clickable while the dialog is up.
TEST(MainLayout, GearTogglesTheSettingsDialog) {
  TestApp app;
  app.open_project();
  EXPECT_FALSE(app.exists(".modal"));
  app.click(".btn-icon", "⚙");
  EXPECT_TRUE(app.exists(".modal"));
  EXPECT_TRUE(app.exists(".layout .modal-backdrop")) << "the dialog lies inside the layout";
  app.click(".btn-icon", "⚙");
  EXPECT_FALSE(app.exists(".modal"));
}

TEST(MainLayout, ShowsANonAsciiPathUnchanged) {
  TestApp app;
  const std::string folder = app.path("Блог — 日本");
  // Writing a file inside is what creates the folder, which has to exist before the app starts
  // with it as the stored project.
  app.write_file("Блог — 日本/.keep", "");
  app.store_config(
      {.project_path = folder, .provider = Provider::DeepSeek, .api_key = std::nullopt});
  app.start();
  EXPECT_EQ(app.text(".topbar-path"), folder);
}

}  // namespace
}  // namespace quillmoor::test

namespace quillmoor::test {
namespace {

// What loading did with the project file is told in the notice, once per folder.
TEST(MainLayout, TellsWhatBecameOfTheProjectFileOnce) {
  // The cases cover the three outcomes of loading: no project file, so defaults are written; a
  // Hugo configuration to take settings from; and a project file refused for lack of a required
  // key.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* notice;
  } cases[] = {
      {"own layout",
       {{"content/fr/blog/a.md", "---\ntitle: A\n---\n"}},
       "Created quillmoor.yaml with the default settings"},
      {"hugo site",
       {{"hugo.toml", "title = 'Carnet'\n"}},
       "Created quillmoor.yaml from the site's configuration"},
      {"unusable file",
       {{"quillmoor.yaml", "site_name: Carnet\n"}},
       "quillmoor.yaml is not used: it has no site_url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    for (const auto& [rel, text] : c.files) app.write_file(rel, text);
    app.open_project();
    EXPECT_EQ(app.text(".notice-text"), c.notice);
    // The notice is closed by hand first. Otherwise its absence after ↻ could not be told from the
    // first one still showing or having been replaced.
    app.click(".notice-close");
    app.click(".btn-small", "↻");
    EXPECT_FALSE(app.exists(".notice")) << "a reload does not tell it again";
  }
}

// A file refused for its missing site_name still has its content_paths honoured: the post is found
// in posts/, the folder named there. site_url is missing as well, but the notice names just the
// first key found lacking.
TEST(MainLayout, AProjectFileHoldingOnlyContentPathsListsItsPosts) {
  TestApp app;
  app.write_file("quillmoor.yaml",
                 "content_paths:\n  langs:\n    fr: {queue: drafts, blog: posts}\n");
  app.write_file("posts/a.md", "---\ntitle: Premier\n---\nTexte");
  app.open_project();
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"Premier"}));
  EXPECT_EQ(app.text(".notice-text"), "quillmoor.yaml is not used: it has no site_name");
}

}  // namespace
}  // namespace quillmoor::test
