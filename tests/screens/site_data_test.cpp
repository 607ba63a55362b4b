#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

class SiteDataTest : public testing::Test {
 protected:
  SiteDataTest() {
    app.write_file("quillmoor.yaml", kUsableProjectFile);
    for (const char* name : {"a", "b", "c"})
      app.write_file(std::string("content/fr/queue/") + name + ".md",
                     post_text({.title = name, .date = "2025-01-01"}));
    app.write_file("content/fr/linkedin/queue/l.md", linkedin_file("Topic", "2025-01-01", "B"));
    app.write_file("scripts/generate-blog-data.js", "");
    app.trust_command();
    app.open_project();
  }

  bool published(const char* name) const {
    return std::filesystem::exists(app.path(std::string("content/fr/blog/") + name + ".md"));
  }
  void finish(SiteScriptOutcome outcome) {
    app.site_script.finish(std::move(outcome));
    app.run_until_idle();
  }

  TestApp app;
};

TEST_F(SiteDataTest, APublishLeavesTheWindowAnsweringWhileTheScriptRuns) {
  app.click(".btn-publish", 0);
  EXPECT_TRUE(published("a")) << "the post moves at once";
  EXPECT_EQ(app.site_script.runs, Texts{app.project()});
  EXPECT_EQ(app.site_script.commands,
            (std::vector<SiteCommand>{{"node", "scripts/generate-blog-data.js"}}));
  // The publish's own notice, with its Undo, comes before the run's.
  EXPECT_EQ(app.text(".notice-text"),
            "Published “a”: moved to content/fr/blog, date 2025-01-01 → " + app.clock.today());
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (2)", "Published (1)"}));

  app.click(".post-item-title", "b");
  EXPECT_EQ(app.classes(".post-item", 0), "post-item selected");
  app.advance(60s);

  finish({.exit_code = 0});
  EXPECT_EQ(app.text(".notice-text"), "Site data updated.");
  app.advance(11s);
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(SiteDataTest, AFailedRunShowsTheEndOfItsOutput) {
  app.click(".btn-publish", 0);
  std::string output;
  for (int line = 1; line <= 12; ++line) output += "line " + std::to_string(line) + "\n";
  finish({.exit_code = 3, .output = output});
  std::string expected = "Site script failed (exit 3):";
  for (int line = 3; line <= 12; ++line) expected += "\nline " + std::to_string(line);
  EXPECT_EQ(app.text(".notice-text"), expected);
}

TEST_F(SiteDataTest, PublishesDuringARunAskForOneMoreRunAfterIt) {
  app.click(".btn-publish", 0);
  app.click(".btn-publish", 0);
  app.click(".btn-publish", 0);
  EXPECT_FALSE(app.exists(".btn-publish")) << "all three are published";
  EXPECT_EQ(app.site_script.runs.size(), 1u);
  EXPECT_EQ(app.site_script.running(), 1u);

  finish({.exit_code = 0});
  EXPECT_EQ(app.site_script.runs.size(), 2u) << "one more run, for the publishes meanwhile";
  EXPECT_EQ(app.site_script.running(), 1u) << "never two at once";
  EXPECT_EQ(app.text(".notice-text"), "Updating site data…");

  finish({.exit_code = 0});
  EXPECT_EQ(app.site_script.runs.size(), 2u);
  EXPECT_EQ(app.text(".notice-text"), "Site data updated.");
}

TEST_F(SiteDataTest, ARefusedPublishAndMarkPostedRunNoScript) {
  for (const char* name : {"a", "b", "c"})
    app.write_file(std::string("content/fr/blog/") + name + ".md", post_text({.title = "Taken"}));
  app.click(".btn-publish", 0);
  // The refusal is told, not the site script's run.
  EXPECT_EQ(app.text(".notice-text"),
            "Could not publish “a”: A published post named a.md already exists");
  app.click(".topbar .tab", "LinkedIn");
  app.click(".btn-publish", "Mark posted");
  EXPECT_TRUE(std::filesystem::exists(app.path("content/fr/linkedin/published/l.md")));
  EXPECT_TRUE(app.site_script.runs.empty());
  EXPECT_NE(app.text(".notice-text"), "Updating site data…");
}

TEST_F(SiteDataTest, ARunGoesOnWhenTheListIsHidden) {
  app.click(".btn-publish", 0);
  app.click(".topbar .tab", "LinkedIn");
  finish({.exit_code = 0});
  EXPECT_EQ(app.text(".notice-text"), "Site data updated.");
}

// A project of one queued French post, "x.md" in `queue`, with a project file of `config`
// that names its folders.
void write_project(TestApp& app, ProjectConfig config, const std::string& queue,
                   const std::string& published, const std::string& post) {
  config.content_paths = ContentPaths{{{"fr", {queue, published}}}};
  app.write_file("quillmoor.yaml", project_config_yaml(config));
  app.write_file(queue + "/x.md", post);
}

TEST(PublishCommand, TheProjectsCommandRunsInPlaceOfTheSiteScript) {
  TestApp app;
  ProjectConfig config = default_project_config();
  config.publish_command = {"make", "site", "LANG=fr"};
  write_project(app, config, "content/fr/queue", "content/fr/blog", post_text({.title = "X"}));
  app.write_file("scripts/generate-blog-data.js", "");
  app.trust_command({"make", "site", "LANG=fr"});
  app.open_project();
  app.click(".btn-publish", 0);
  EXPECT_EQ(app.site_script.runs, Texts{app.project()});
  EXPECT_EQ(app.site_script.commands, (std::vector<SiteCommand>{{"make", "site", "LANG=fr"}}));
  app.site_script.finish({.exit_code = 2});
  app.run_until_idle();
  EXPECT_EQ(app.text(".notice-text"), "Site script failed (exit 2):");
}

TEST(PublishCommand, WithoutTheSiteScriptAPublishRunsNothingAndSaysOnlyWhatItDid) {
  TestApp app;
  write_project(app, default_project_config(), "content/fr/queue", "content/fr/blog",
                post_text({.title = "X"}));
  app.open_project();
  app.click(".btn-publish", 0);
  EXPECT_TRUE(std::filesystem::exists(app.path("content/fr/blog/x.md")));
  EXPECT_TRUE(app.site_script.runs.empty());
  EXPECT_EQ(app.text(".notice-text"),
            "Published “X”: moved to content/fr/blog, date 2025-01-10 → " + app.clock.today());
}

TEST(PublishCommand, AHugoPostIsPublishedWhereItIsAndTheEditorFollowsIt) {
  TestApp app;
  app.write_file("hugo.toml", "title = 'Site'\ndefaultContentLanguage = 'fr'\n");
  write_project(app, default_project_config(), "content/fr/posts", "content/fr/posts",
                "---\ntitle: X\ndate: 2024-03-05T10:00:00+01:00\ndraft: true\n---\n\nBody");
  app.clock.day = "2031-05-06";
  app.clock.time =
      LocalTime{.date = "", .hour = 8, .minute = 30, .second = 0, .utc_offset_minutes = 120};
  app.open_project();
  app.click(".post-item-title", 0);
  app.click(".btn-publish", 0);
  const std::string published =
      "---\ntitle: X\ndate: 2031-05-06T08:30:00+02:00\ndraft: false\n---\n\nBody";
  EXPECT_EQ(read_file(app.path("content/fr/posts/x.md")).value_or(""), published);
  EXPECT_EQ(app.value(".md-editor"), published);

  const std::string said =
      "Published “X”: date 2024-03-05T10:00:00+01:00 → 2031-05-06T08:30:00+02:00, draft: false";
  EXPECT_EQ(app.text(".notice-text"), said);

  // The editor's copy is the file's, so a later change of the file is noticed against it.
  app.change_file("content/fr/posts/x.md", published);
  app.advance(1s);
  EXPECT_EQ(app.text(".notice-text"), said) << "nothing else to say";
}

}  // namespace
}  // namespace quillmoor::test
