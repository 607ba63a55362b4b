#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/post_files.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

class ListsInBackgroundTest : public testing::Test {
 protected:
  ListsInBackgroundTest() {
    // A project file of its own, so that no notice about creating one shows.
    app.write_file("quillmoor.yaml",
                   "site_name: S\nsite_url: https://s.example\nauthor: A\ndefault_tags: []\n"
                   "system_prompt: Write.\nsocial_enabled: true\n");
    for (const char* name : {"a", "b", "c"})
      write_settled(std::string("content/fr/queue/") + name + ".md", std::string(1, name[0] - 32));
  }

  // A post dated an hour back: the lists' cache keeps only files that have settled.
  void write_settled(const std::string& rel, const std::string& title) {
    app.write_file(rel, post_text({.title = title}));
    const timespec an_hour_ago{.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0};
    const timespec times[2] = {an_hour_ago, an_hour_ago};
    ASSERT_EQ(::utimensat(AT_FDCWD, app.path(rel).c_str(), times, 0), 0);
  }

  Texts titles() const { return app.texts(".panel-left .post-item-title"); }

  TestApp app;
};

TEST_F(ListsInBackgroundTest, RefreshSwapsTheListsInWhenReadAndKeepsWhatASaveChangedMeanwhile) {
  app.open_project();
  app.write_file("content/fr/queue/d.md", post_text({.title = "D"}));
  app.background.hold = true;
  app.click(".btn-small", "↻");
  EXPECT_EQ(titles(), (Texts{"A", "B", "C"})) << "the lists stay until the read ends";

  // Saved while the read was under way, which saw the file before.
  app.click(".post-item-title", "B");
  app.input(".md-editor", post_text({.title = "B2"}));
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(titles(), (Texts{"A", "B2", "C"}));

  app.background.release();
  app.run_until_idle();
  EXPECT_EQ(titles(), (Texts{"A", "B2", "C", "D"}));
  EXPECT_EQ(app.classes(".post-item", 1), "post-item selected");
}

TEST_F(ListsInBackgroundTest, AStartShowsTheKeptListsThenWhatTheFilesSay) {
  TempDir cache;
  app.environment.variables["XDG_CACHE_HOME"] = cache.path().string();
  app.open_project();
  ASSERT_EQ(titles(), (Texts{"A", "B", "C"}));

  // Changed while the program was not running: nothing tells the next start.
  write_settled("content/fr/queue/a.md", "A2");
  std::filesystem::remove(app.path("content/fr/queue/b.md"));
  app.write_file("content/fr/queue/e.md", post_text({.title = "E"}));
  app.write_file("content/fr/linkedin/queue/l.md", linkedin_file("L", "2025-01-01", "Text"));

  app.background.hold = true;
  app.restart();
  EXPECT_EQ(titles(), (Texts{"A", "B", "C"})) << "the lists of the last run, at once";
  // A post gone since leaves a whole read to follow the check, in the background too.
  app.background.hold = false;
  app.background.release();
  app.run_until_idle();
  EXPECT_EQ(titles(), (Texts{"A2", "C", "E"}));
  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{"L"}));

  // A start after it finds nothing changed, and the lists read whole agree.
  app.restart();
  app.click(".tab", "Blog");
  EXPECT_EQ(titles(), (Texts{"A2", "C", "E"}));
  app.click(".btn-small", "↻");
  EXPECT_EQ(titles(), (Texts{"A2", "C", "E"}));
}

}  // namespace
}  // namespace quillmoor::test
