// The shared cells as the shell leaves them: loading the lists, refresh, mode switches and
// folder changes, read straight from the cells of a root that keeps them in reach.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "screens/root_view.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

// Empty until ProbeRoot has run, which happens on start().
std::optional<AppState> g_state;

// The probe and the screens get the same state, so a test that sets a cell drives the real
// interface and one that reads a cell sees what the interface wrote.
Element ProbeRoot(Scope& cx, const Services* services) {
  g_state = create_app_state(cx, services);
  return root_screens(cx, *g_state);
}

// Sets the file name and leaves all else at its defaults, which is enough to tell records apart.
// The record type cannot be deduced and has to be spelled out.
template <class Record>
Record named(std::string file_name) {
  Record record;
  record.file_name = std::move(file_name);
  return record;
}

constexpr const char* kQueuedPost =
    "---\ntitle: \"Premier\"\ndate: \"2026-01-02\"\nlang: \"fr\"\nstatus: \"draft\"\n---\nBody\n";

// Files and the configuration go in first, then start() or open_project() builds the root, and
// only then may state() be used.
class AppStateTest : public ::testing::Test {
 protected:
  // A destructor's body runs before the members are destroyed, so the probe's hold on the cells is
  // released while the app still exists.
  ~AppStateTest() override { g_state.reset(); }

  void start() { app.start(ProbeRoot); }
  void open_project() {
    // Has to come before start(), because the root takes the stored configuration when it creates
    // its cells.
    app.store_config(
        {.project_path = app.project(), .provider = Provider::DeepSeek, .api_key = std::nullopt});
    start();
  }
  // Dereferences the optional without a check, so it is valid only after start().
  const AppState& state() const { return *g_state; }
  std::size_t queued() const { return state().posts.peek().blog("fr", Section::Queue).size(); }

  TestApp app;
};

TEST_F(AppStateTest, RootCreatesTheCellsFromTheStoredConfiguration) {
  app.store_config({.project_path = app.project(), .provider = Provider::Claude, .api_key = "k"});
  start();
  EXPECT_EQ(
      state().config.peek(),
      (AppConfig{.project_path = app.project(), .provider = Provider::Claude, .api_key = "k"}));
  EXPECT_FALSE(state().selected_post.peek());
  EXPECT_FALSE(state().editing.peek());
  EXPECT_FALSE(state().show_settings.peek());
  EXPECT_EQ(state().mode.peek(), AppMode::Blog);
  EXPECT_FALSE(state().selected_linkedin.peek());
  EXPECT_FALSE(state().light_theme.peek());
}

// Nothing is clicked here: opening with a stored folder has to be enough to fill the lists.
TEST_F(AppStateTest, LayoutLoadsTheListsWhenItOpensOnAStoredFolder) {
  app.write_file("content/fr/queue/premier.md", kQueuedPost);
  open_project();
  EXPECT_EQ(queued(), 1u);
}

// With no configuration stored the setup screen comes first, and answering its folder dialog both
// loads the lists and records the folder.
TEST_F(AppStateTest, SetupScreenLoadsTheChosenProjectBeforeTheLayoutAppears) {
  app.write_file("content/fr/queue/premier.md", kQueuedPost);
  start();
  ASSERT_TRUE(app.exists(".setup-screen"));
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(state().config.peek().project_path, app.project());
}

TEST_F(AppStateTest, LayoutKeepsListsThatAreAlreadyLoaded) {
  app.write_file("content/fr/queue/premier.md", kQueuedPost);
  start();
  ProjectPosts loaded;
  // This post is not on disk, and premier.md on disk is not in this list, so a reread would change
  // the cell either way.
  loaded.blog("en", Section::Published).push_back(named<Post>("kept.md"));
  state().posts.set(loaded);
  // Sets the folder directly instead of through the picker, so the layout appears without the
  // setup screen having loaded anything.
  state().config.update([&](AppConfig& c) { c.project_path = app.project(); });
  app.run_until_idle();
  ASSERT_TRUE(app.exists(".layout"));
  EXPECT_EQ(state().posts.peek(), loaded);
}

TEST_F(AppStateTest, RefreshRereadsTheProjectAndKeepsTheSelection) {
  open_project();
  ASSERT_EQ(queued(), 0u);
  // No such file exists in the project, so the selection survives the refresh only if it is not
  // checked against the new lists.
  const Post selected = named<Post>("old.md");
  state().selected_post.set(selected);
  state().editing.set(true);
  app.write_file("content/fr/queue/premier.md", kQueuedPost);
  app.run_until_idle();
  EXPECT_EQ(queued(), 0u) << "nothing is reread without a refresh";

  app.click(".btn-small", "↻");
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(state().selected_post.peek(), selected);
  EXPECT_TRUE(state().editing.peek());
}

// Both selections and the editing flag are set before a round trip through the other mode, where a
// reset on entering or leaving either mode would show.
TEST_F(AppStateTest, ModeSwitchKeepsTheSharedCells) {
  open_project();
  const Post post = named<Post>("a.md");
  const LinkedInPost linkedin = named<LinkedInPost>("b.md");
  state().selected_post.set(post);
  state().editing.set(true);
  state().selected_linkedin.set(linkedin);
  app.run_until_idle();

  app.click(".tab", "LinkedIn");
  EXPECT_EQ(state().mode.peek(), AppMode::LinkedIn);
  app.click(".tab", "Blog");
  EXPECT_EQ(state().mode.peek(), AppMode::Blog);
  EXPECT_EQ(state().selected_post.peek(), post);
  EXPECT_TRUE(state().editing.peek());
  EXPECT_EQ(state().selected_linkedin.peek(), linkedin);
}

// Clearing the folder brings back the setup screen but leaves lists, selection and mode alone, so
// choosing the same folder again resumes where the user was.
TEST_F(AppStateTest, ChangeFolderTouchesOnlyTheFolder) {
  app.write_file("content/fr/queue/premier.md", kQueuedPost);
  open_project();
  app.click(".tab", "LinkedIn");
  const Post post = named<Post>("a.md");
  state().selected_post.set(post);
  app.run_until_idle();

  app.click(".btn-small", "Change folder");
  EXPECT_FALSE(state().config.peek().project_path);
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(state().selected_post.peek(), post);
  EXPECT_EQ(state().mode.peek(), AppMode::LinkedIn);

  // The same folder again: the selection made before is still there.
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  EXPECT_TRUE(app.exists(".layout"));
  EXPECT_EQ(state().selected_post.peek(), post);
}

TEST_F(AppStateTest, SettingsDialogClosesThroughTheSharedCell) {
  open_project();
  app.click(".btn-icon", "⚙");
  EXPECT_TRUE(state().show_settings.peek());
  // A click on the backdrop counts as closing, and it has to reach the same cell that the gear
  // button set.
  app.click(".modal-backdrop");
  EXPECT_FALSE(state().show_settings.peek());
}

}  // namespace
}  // namespace quillmoor::test
