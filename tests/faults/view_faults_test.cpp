// Faults met through the views, on the headless host: the user reads the system's
// description of what failed, what was typed stays in the form or the editor, and no post
// file is lost or left half written.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/curl_transport.h"
#include "fault_test.h"
#include "state/disk/files.h"
#include "state/user/app_config.h"
#include "support/fake_provider.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Drives the app through its views while the disk misbehaves, then compares what the user sees,
// what the form or editor still holds and what is on disk. ViewFaults writes one queued and one
// published post before the app opens them. GenerationFaults builds on it with a fake provider
// behind the curl transport, so a whole generation runs up to the write that fails. A fault covers
// a chosen moment, such as a block under a file size limit or a folder standing at the target
// path.
constexpr const char* kHello = "---\ntitle: \"Hello\"\nstatus: \"draft\"\n---\n\nHello body.\n";
constexpr const char* kOld = "---\ntitle: \"Old\"\nstatus: \"published\"\n---\n\nOld body.\n";

class ViewFaults : public ::testing::Test {
 protected:
  // Runs before the derived fixture's constructor, so an app started there also finds both posts.
  ViewFaults() {
    app.write_file("content/fr/queue/hello.md", kHello);
    app.write_file("content/fr/blog/old.md", kOld);
  }

  // A missing file yields a marker text, so it cannot be mistaken for an empty one in a
  // comparison.
  std::string file(std::string_view relative) const {
    return read_text_file(app.path(relative)).value_or("<unreadable>");
  }

  Texts temporary_files() const { return temporary_files_in(app.project()); }

  // The selector is scoped to the editor because the settings have a .btn-primary of their own.
  void save() { app.click(".editor-wrap .btn-primary"); }

  TestApp app;
};

TEST_F(ViewFaults, AFullDiskDuringASaveKeepsTheEditorTextAndTheFile) {
  app.open_project();
  app.click(".post-item-title", "Hello");
  // 24 bytes of front matter and 4096 of body, far over the 64-byte limit, while the 52 bytes of
  // kHello would fit.
  const std::string edited = "---\ntitle: \"Hello\"\n---\n\n" + std::string(4096, 'x');
  app.input(".md-editor", edited);
  {
    // The limit ends with this block, so it covers one save and the retry below can write.
    FileSizeLimit limit(64);
    save();
  }
  EXPECT_EQ(app.text(".status-msg"), "Save error: File too large");
  EXPECT_EQ(app.value(".md-editor"), edited);
  EXPECT_EQ(file("content/fr/queue/hello.md"), kHello);
  EXPECT_EQ(temporary_files(), Texts{});

  // With room again, the text kept in the editor is saved.
  save();
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(file("content/fr/queue/hello.md"), edited);
}

TEST_F(ViewFaults, AFolderInPlaceOfTheSelectedPostIsNotReplacedBySave) {
  app.open_project();
  app.click(".post-item-title", "Hello");
  fs::remove(app.path("content/fr/queue/hello.md"));
  // The inner folder keeps hello.md from being empty: a plain remove would delete an empty folder
  // and clear the way for the save.
  fs::create_directories(app.path("content/fr/queue/hello.md/inside"));
  app.input(".md-editor", "edited");
  save();
  EXPECT_EQ(app.text(".status-msg"), "Save error: Is a directory");
  EXPECT_EQ(app.value(".md-editor"), "edited");
  EXPECT_TRUE(fs::is_directory(app.path("content/fr/queue/hello.md/inside")));
  EXPECT_EQ(temporary_files(), Texts{});
}

TEST_F(ViewFaults, AProjectThatDisappearsShowsEmptyListsAndTakesNoSave) {
  app.open_project();
  app.click(".post-item-title", "Hello");
  fs::remove_all(app.project());
  // The lists are read again from a project that is gone, while the open post lives on in memory.
  app.click(".btn-small", "↻");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (0)", "Published (0)"}));
  EXPECT_EQ(app.html(".preview-content"), "<p>Hello body.</p>\n") << "the selection is kept";

  app.input(".md-editor", "edited");
  save();
  EXPECT_EQ(app.text(".status-msg"), "Save error: No such file or directory");
  EXPECT_FALSE(fs::exists(app.project())) << "saving never makes the project again";

  // Both workspaces still work on the empty project.
  app.click(".topbar .tab", "LinkedIn");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (0)", "Posted (0)"}));
  app.click(".topbar .tab", "Blog");
  EXPECT_TRUE(app.exists(".md-editor"));
}

TEST_F(ViewFaults, SettingsThatCannotBeWrittenStillApplyForThisRun) {
  app.open_project();
  // Any settings file has to go first, since a folder cannot be created where a regular file
  // stands.
  fs::remove_all(config_path(user_folders(app.environment)));
  fs::create_directories(config_path(user_folders(app.environment)));
  app.click(".btn-icon", "⚙");
  app.click(".provider-btn", 1);
  app.click(".btn-primary", "Save");
  // The badge shows the choice in use in memory, although the file could not keep it.
  EXPECT_EQ(app.text(".provider-badge"), "Claude");
  EXPECT_TRUE(fs::is_directory(config_path(user_folders(app.environment))));
  EXPECT_EQ(load_app_config(user_folders(app.environment)), AppConfig{})
      << "the next start sees the defaults";
}

// The blog generation against a fake provider behind the real HTTP client.
class GenerationFaults : public ViewFaults {
 protected:
  GenerationFaults() {
    auto transport = CurlTransport::create(app);
    // Google Test's ASSERT macros cannot be used in a constructor, so a throw is what fails the
    // test here.
    if (!transport) throw std::runtime_error(transport.error().text);
    app.transport = *transport;
    provider.serve(app.environment);
    app.write_file("quillmoor.yaml",
                   "site_name: S\nsite_url: https://s.example\nauthor: A\ndefault_tags: []\n"
                   "system_prompt: P\nsocial_enabled: true\n");
    app.store_config(
        {.project_path = app.project(), .provider = Provider::DeepSeek, .api_key = "sk-test"});
    // Comes last, once the transport, provider, project settings and stored config are in place.
    // The stored path replaces open_project, so tests type into the form at once.
    app.start();
  }

  // The button's idle label marks the end of the run, which relies on the click having changed it.
  // False means the label did not come back in time.
  bool generate(std::string_view title) {
    app.input(".form input", title);
    app.input(".form textarea", "An angle");
    app.click(".btn-generate");
    return pump_until(app, [&] { return app.text(".btn-generate") == "Generate & queue"; });
  }

  FakeProvider provider;
};

TEST_F(GenerationFaults, AFullDiskLosesNoPostAndKeepsTheForm) {
  provider.answer_text(std::string(4096, 'b'));
  {
    FileSizeLimit limit(64);
    ASSERT_TRUE(generate("A long post"));
  }
  EXPECT_EQ(app.text(".status-msg"), "Save error: File too large");
  EXPECT_EQ(app.value(".form input"), "A long post");
  EXPECT_EQ(file("content/fr/queue/hello.md"), kHello);
  EXPECT_EQ(temporary_files(), Texts{});
  EXPECT_FALSE(fs::exists(app.path("content/fr/queue/a-long-post.md")));
  EXPECT_EQ(provider.requests().size(), 1u) << "no teasers for a post that was not saved";
}

TEST_F(GenerationFaults, TeasersThatCannotBeWrittenKeepThePost) {
  // The sidecar's name is taken by a folder only once the post is written: the
  // provider's first reply arrives, then the folder appears before the teasers do.
  provider.answer_text("Body.");
  // The steps of generate() are spelled out because this test must act between the two requests.
  app.input(".form input", "Teased");
  app.input(".form textarea", "An angle");
  app.click(".btn-generate");
  // The second request asks for the teasers and follows the saved post. Its answer is not given
  // until the folder is in place.
  ASSERT_TRUE(pump_until(app, [&] { return provider.requests().size() >= 2; }));
  fs::create_directories(app.path("content/fr/queue/teased.social.json"));
  provider.answer_text(R"({"linkedin": "in", "twitter": "x"})");
  ASSERT_TRUE(pump_until(app, [&] { return app.text(".btn-generate") == "Generate & queue"; }));
  // Writing the teaser file is not reported; the post is what matters.
  EXPECT_EQ(app.text(".status-msg"), "Saved: teased.md + social posts");
  // Front matter comes before the body, so just the end of the file is compared.
  EXPECT_TRUE(file("content/fr/queue/teased.md").ends_with("Body."));
  EXPECT_EQ(temporary_files(), Texts{});
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"Hello", "Teased", "Old"}));
}

}  // namespace
}  // namespace quillmoor::test
