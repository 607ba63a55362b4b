#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "state/project/project_store.h"
#include "support/post_files.h"
#include "support/read_gate.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

// A start with no lists kept from an earlier run: the read of a few hundred posts is held
// at one of its steps while the test looks at the window.
class FirstStartTest : public testing::Test {
 protected:
  FirstStartTest() {
    app.write_file("quillmoor.yaml", kUsableProjectFile);
    // Written from the last name to the first, so that the folder does not list them by name.
    for (int i = 249; i >= 0; --i) app.write_file(name("content/fr/queue/q", i), post("Q", i));
    for (int i = 39; i >= 0; --i) app.write_file(name("content/fr/blog/b", i), post("B", i));
    app.background.use_thread();
  }

  static std::string name(const char* prefix, int i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%03d.md", prefix, i);
    return text;
  }
  static std::string post(const char* prefix, int i) {
    char title[16];
    std::snprintf(title, sizeof title, "%s%03d", prefix, i);
    return post_text({.title = title});
  }

  // The titles of the rows the list draws now.
  Texts titles() const { return app.texts(".panel-left .post-item-title"); }
  // The first `count` titles of the French lists as a whole read gives them.
  Texts whole_titles(std::size_t count) const {
    const ProjectPosts whole = ProjectStore().open(app.project());
    Texts all;
    for (const Section section : {Section::Queue, Section::Published})
      for (const Post& post : whole.blog("fr", section)) all.push_back(post.title);
    all.resize(std::min(all.size(), count));
    return all;
  }
  bool pump_until(const std::function<bool()>& done) { return test::pump_until(app, done); }

  TestApp app;
};

TEST_F(FirstStartTest, ShowsTheProgressAndTheFirstRowsThenTheWholeLists) {
  ReadGate gate(ReadStep::FirstRowsRead);
  app.on_read_step = gate.hook();
  app.open_project();
  ASSERT_TRUE(gate.reached());
  ASSERT_TRUE(pump_until([&] { return !titles().empty(); }));
  EXPECT_EQ(app.text(".list-progress"), "Reading posts… 0 of 290");
  EXPECT_EQ(app.texts(".section-label"),
            (Texts{"Queue (100 so far)", "Published (40 so far)"}));
  const Texts early = titles();
  EXPECT_EQ(early, whole_titles(early.size())) << "the rows in view are those of the whole read";
  EXPECT_EQ(early.front(), "Q000");

  // Newest first needs every post's date: only the progress shows meanwhile.
  app.click(".sort-choice", "Newest first");
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(app.exists(".list-progress"));
  app.click(".sort-choice", "File name");
  EXPECT_EQ(titles(), early);
  // The keys and a click work on the rows shown.
  app.click(".post-item-title", "Q002");
  EXPECT_EQ(app.value(".md-editor"), post("Q", 2));

  gate.open();
  ASSERT_TRUE(pump_until([&] { return !app.exists(".list-progress"); }));
  EXPECT_EQ(app.texts(".section-label"), (Texts{"Queue (250)", "Published (40)"}));
  EXPECT_EQ(titles(), whole_titles(titles().size()));
  app.click(".sort-choice", "Newest first");
  EXPECT_FALSE(titles().empty());
}

TEST_F(FirstStartTest, ASaveDuringTheReadIsNotLostWhenTheWholeListsSwapIn) {
  ReadGate gate(ReadStep::WholeRead);
  app.on_read_step = gate.hook();
  app.open_project();
  // The whole read has seen every file already; its lists wait to be handed over.
  ASSERT_TRUE(gate.reached());
  ASSERT_TRUE(pump_until([&] { return !titles().empty(); }));
  app.click(".post-item-title", "Q001");
  app.input(".md-editor", post_text({.title = "Saved meanwhile"}));
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(titles().at(1), "Saved meanwhile");

  gate.open();
  ASSERT_TRUE(pump_until([&] { return !app.exists(".list-progress"); }));
  EXPECT_EQ(titles().at(1), "Saved meanwhile");
  EXPECT_EQ(app.texts(".section-label"), (Texts{"Queue (250)", "Published (40)"}));
}

TEST_F(FirstStartTest, TheSetupScreensOpenPaintsBeforeItsReadEnds) {
  ReadGate gate(ReadStep::FirstRowsRead);
  app.on_read_step = gate.hook();
  app.start();
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  ASSERT_TRUE(gate.reached());
  ASSERT_TRUE(pump_until([&] { return !titles().empty(); }));
  EXPECT_TRUE(app.exists(".list-progress"));
  EXPECT_EQ(app.text(".topbar-project-name"), "S");
  gate.open();
  ASSERT_TRUE(pump_until([&] { return !app.exists(".list-progress"); }));
  EXPECT_EQ(app.texts(".section-label"), (Texts{"Queue (250)", "Published (40)"}));
}

}  // namespace
}  // namespace quillmoor::test
