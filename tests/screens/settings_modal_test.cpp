#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "state/user/app_config.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

class SettingsModalTest : public ::testing::Test {
 protected:
  void open_with(Provider provider, std::optional<std::string> key) {
    app.store_config(
        {.project_path = app.project(), .provider = provider, .api_key = std::move(key)});
    app.start();
    open();
  }
  void open() { app.click(".btn-icon", "⚙"); }
  void save() { app.click(".btn-primary", "Save"); }
  void close() { app.click(".btn-icon", "✕"); }

  TestApp app;
};

TEST_F(SettingsModalTest, ShowsTheStoredProviderAndAMaskedKey) {
  open_with(Provider::DeepSeek, "sk-stored");
  EXPECT_EQ(app.text(".modal-header h2"), "Settings");
  EXPECT_EQ(app.texts(".settings-field label"), (Texts{"LLM Provider", "DeepSeek API Key"}));
  EXPECT_EQ(app.texts(".provider-btn-name"), (Texts{"DeepSeek", "Claude"}));
  EXPECT_EQ(app.texts(".provider-btn-model"), (Texts{"deepseek-chat", "claude-sonnet-4-6"}));
  EXPECT_EQ(app.classes(".provider-btn", 0), "provider-btn active");
  EXPECT_EQ(app.classes(".provider-btn", 1), "provider-btn");
  EXPECT_EQ(app.attr(".key-input-row input", "type"), "password");
  EXPECT_EQ(app.attr(".key-input-row input", "placeholder"), "sk-...");
  EXPECT_EQ(app.value(".key-input-row input"), "sk-stored");
  EXPECT_EQ(app.attr(".btn-toggle-key", "title"), "Show");
  EXPECT_EQ(app.text(".btn-toggle-key"), "👁");
  EXPECT_EQ(app.text(".settings-hint"),
            "Leave empty to use the DEEPSEEK_API_KEY environment variable.");
  EXPECT_EQ(app.text(".settings-hint code"), "DEEPSEEK_API_KEY");
  EXPECT_FALSE(app.exists(".settings-saved"));
}

TEST_F(SettingsModalTest, ASettingsFileThatCannotBeWrittenSaysSoInsteadOfSaved) {
  open_with(Provider::DeepSeek, "sk-stored");
  // A file where the settings' folder should be: the settings cannot be written.
  const std::filesystem::path folder =
      std::filesystem::path(config_path(user_folders(app.environment))).parent_path();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "";
  app.click(".provider-btn", 1);
  save();
  EXPECT_FALSE(app.exists(".settings-saved"));
  EXPECT_EQ(app.text(".settings-error"), "Could not save the settings: Not a directory");
}

TEST_F(SettingsModalTest, ChoosingClaudeChangesTheLabelsButNotTheConfiguration) {
  open_with(Provider::DeepSeek, "sk-stored");
  app.click(".provider-btn", 1);
  EXPECT_EQ(app.classes(".provider-btn", 0), "provider-btn");
  EXPECT_EQ(app.classes(".provider-btn", 1), "provider-btn active");
  EXPECT_EQ(app.text(".settings-field label", 1), "Anthropic API Key");
  EXPECT_EQ(app.attr(".key-input-row input", "placeholder"), "sk-ant-...");
  EXPECT_EQ(app.text(".settings-hint code"), "ANTHROPIC_API_KEY");
  EXPECT_EQ(app.value(".key-input-row input"), "sk-stored") << "one key for both providers";
  EXPECT_EQ(app.text(".provider-badge"), "DeepSeek");
  EXPECT_EQ(app.stored_config()->provider, Provider::DeepSeek);
}

TEST_F(SettingsModalTest, SaveStoresProviderAndKeyAndConfirms) {
  open_with(Provider::DeepSeek, "sk-stored");
  app.click(".provider-btn", 1);
  save();
  EXPECT_EQ(app.text(".settings-saved"), "Saved ✓");
  EXPECT_TRUE(app.exists(".modal")) << "Save leaves the dialog open";
  EXPECT_EQ(app.text(".provider-badge"), "Claude");
  EXPECT_EQ(app.stored_config(), (AppConfig{.project_path = app.project(),
                                            .provider = Provider::Claude,
                                            .api_key = "sk-stored"}));
}

TEST_F(SettingsModalTest, SaveTrimsUnicodeSpaceButLeavesTheInputAsTyped) {
  struct Case {
    const char* typed;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"  sk-new \t", "sk-new"}, {"\u00A0\u3000sk-new\u2003\n", "sk-new"},
      {"sk new", "sk new"},      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  open_with(Provider::DeepSeek, "sk-stored");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    app.input(".key-input-row input", c.typed);
    save();
    EXPECT_EQ(app.stored_config()->api_key, c.stored);
    EXPECT_EQ(app.value(".key-input-row input"), c.typed);
  }
}

TEST_F(SettingsModalTest, ToggleShowsTheKeyAndEveryOpeningMasksItAgain) {
  open_with(Provider::DeepSeek, "sk-stored");
  app.click(".btn-toggle-key");
  EXPECT_EQ(app.attr(".key-input-row input", "type"), "text");
  EXPECT_EQ(app.attr(".btn-toggle-key", "title"), "Hide");
  EXPECT_EQ(app.text(".btn-toggle-key"), "🙈");
  close();
  open();
  EXPECT_EQ(app.attr(".key-input-row input", "type"), "password");
  EXPECT_EQ(app.text(".btn-toggle-key"), "👁");
}

TEST_F(SettingsModalTest, ClosingDiscardsUnsavedChanges) {
  open_with(Provider::DeepSeek, "sk-stored");
  const std::pair<const char*, std::function<void()>> closers[] = {
      {"close button", [&] { close(); }},
      {"backdrop", [&] { app.click(".modal-backdrop"); }},
  };
  for (const auto& [name, close_dialog] : closers) {
    SCOPED_TRACE(name);
    app.click(".provider-btn", 1);
    app.input(".key-input-row input", "typed but not saved");
    close_dialog();
    EXPECT_FALSE(app.exists(".modal"));
    EXPECT_EQ(app.stored_config(), (AppConfig{.project_path = app.project(),
                                              .provider = Provider::DeepSeek,
                                              .api_key = "sk-stored"}));

    open();
    EXPECT_EQ(app.classes(".provider-btn", 0), "provider-btn active");
    EXPECT_EQ(app.value(".key-input-row input"), "sk-stored");
  }
}

TEST_F(SettingsModalTest, ReopeningStartsFromTheSavedConfiguration) {
  open_with(Provider::DeepSeek, std::nullopt);
  EXPECT_EQ(app.value(".key-input-row input"), "");
  app.click(".provider-btn", 1);
  app.input(".key-input-row input", " sk-ant-9 ");
  save();
  close();
  open();
  EXPECT_EQ(app.classes(".provider-btn", 1), "provider-btn active");
  EXPECT_EQ(app.value(".key-input-row input"), "sk-ant-9") << "the trimmed key, as stored";
  EXPECT_FALSE(app.exists(".settings-saved"));
}

TEST_F(SettingsModalTest, ClicksInsideTheDialogDoNotCloseIt) {
  open_with(Provider::DeepSeek, std::nullopt);
  for (const char* inside : {".modal", ".modal-header h2", ".provider-selector",
                             ".key-input-row input", ".settings-hint", ".modal-footer"}) {
    SCOPED_TRACE(inside);
    app.click(inside);
    EXPECT_TRUE(app.exists(".modal"));
  }
}

}  // namespace
}  // namespace quillmoor::test

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

class ProjectSettingsTest : public SettingsModalTest {
 protected:
  std::string project_file() const { return read_file(app.path("quillmoor.yaml")).value_or(""); }
};

TEST_F(ProjectSettingsTest, ShowsTheLoadedProjectSettings) {
  app.write_file("quillmoor.yaml",
                 "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\n"
                 "default_tags: [un, deux]\nsystem_prompt: Write.\nsocial_enabled: false\n");
  open_with(Provider::DeepSeek, std::nullopt);
  EXPECT_EQ(app.text(".project-settings h3"), "Project");
  EXPECT_EQ(
      app.texts(".project-field label"),
      (Texts{"Site name", "Site URL", "Author", "Default tags", "System prompt", "Social posts"}));
  EXPECT_EQ(app.value(".project-field input", 0), "Carnet");
  EXPECT_EQ(app.value(".project-field input", 1), "https://carnet.example");
  EXPECT_EQ(app.value(".project-field input", 2), "Ann");
  EXPECT_EQ(app.value(".project-field input", 3), "un, deux");
  EXPECT_EQ(app.value(".project-field textarea"), "Write.");
  EXPECT_FALSE(app.attr(".project-check input", "checked"));
}

TEST_F(ProjectSettingsTest, SaveWritesTheFileKeepingItsOtherKeysAndReloads) {
  const std::string original =
      "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\n"
      "default_tags: []\nsystem_prompt: Write.\nsocial_enabled: false\n"
      "content_paths:\n  langs:\n    fr: {queue: q, blog: posts}\n"
      "publish_command: [make, site]\ntheme: {accent: blue}\n";
  app.write_file("quillmoor.yaml", original);
  open_with(Provider::DeepSeek, std::nullopt);

  save();
  EXPECT_EQ(project_file(), original) << "unchanged settings leave the file alone";

  app.input(".project-field input", 0, "Le Carnet");
  app.input(".project-field input", 3, " un , ,deux ");
  app.input(".project-field textarea", "Write well.");
  app.click(".project-check input");
  save();
  EXPECT_EQ(app.text(".settings-saved"), "Saved ✓");
  EXPECT_EQ(app.text(".topbar-project-name"), "Le Carnet");
  const auto saved = parse_project_config(project_file());
  ASSERT_TRUE(saved) << project_file();
  EXPECT_EQ(saved->site_name, "Le Carnet");
  EXPECT_EQ(saved->default_tags, (std::vector<std::string>{"un", "deux"}));
  EXPECT_EQ(saved->system_prompt, "Write well.");
  EXPECT_TRUE(saved->social_enabled);
  EXPECT_EQ(saved->content_paths, (ContentPaths{{{"fr", {"q", "posts"}}}}));
  EXPECT_EQ(saved->publish_command, (std::vector<std::string>{"make", "site"}));
  EXPECT_NE(project_file().find("accent: blue"), std::string::npos) << project_file();
}

TEST_F(ProjectSettingsTest, AHugoSiteChoosesItsBlogSectionAndTheListsFollow) {
  app.write_file("hugo.toml", "title = 'Site'\ndefaultContentLanguage = 'fr'\n");
  app.write_file("content/posts/a.md", "---\ntitle: A\n---\n");
  app.write_file("content/posts/b.md", "---\ntitle: B\n---\n");
  app.write_file("content/news/c.md", "---\ntitle: C\n---\n");
  open_with(Provider::DeepSeek, std::nullopt);
  EXPECT_EQ(app.text(".blog-section label"), "Blog section");
  EXPECT_EQ(app.texts(".section-btn"), (Texts{"posts", "news"})) << "most pages first";
  EXPECT_EQ(app.classes(".section-btn", 0), "section-btn active");

  app.click(".section-btn", "news");
  EXPECT_EQ(app.classes(".section-btn", 1), "section-btn active");
  save();
  EXPECT_EQ(app.text(".settings-saved"), "Saved ✓");
  const auto saved = parse_project_config(project_file());
  ASSERT_TRUE(saved) << project_file();
  const LangPaths news{"content/news/**", "content/news/**"};
  EXPECT_EQ(saved->content_paths, (ContentPaths{{{"en", news}, {"fr", news}}}));
  close();
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"C"}));
}

TEST_F(ProjectSettingsTest, OurOwnLayoutHasNoBlogSection) {
  open_with(Provider::DeepSeek, std::nullopt);
  EXPECT_FALSE(app.exists(".blog-section"));
}

TEST_F(ProjectSettingsTest, AFileThatCannotBeSavedIsReportedInTheDialog) {
  app.write_file("quillmoor.yaml", "- a list\n");
  open_with(Provider::DeepSeek, std::nullopt);
  app.input(".project-field input", 0, "Carnet");
  save();
  EXPECT_EQ(app.text(".settings-error"), "quillmoor.yaml is not saved: it is not a YAML mapping");
  EXPECT_FALSE(app.exists(".settings-saved"));
  EXPECT_EQ(project_file(), "- a list\n");
}

}  // namespace
}  // namespace quillmoor::test
