// What the window remembers between runs: the widths of the panels, the chosen theme and
// the order of each workspace's lists, kept in ui.json and applied at the next start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "screens/ui_state_keeper.h"
#include "state/user/app_config.h"
#include "state/user/ui_state.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// A file that can't be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Leaves opening the project to each test, so that a state file can be put in place first. The
// state is read back from the folders of the app's own environment.
class WindowLayout : public ::testing::Test {
 protected:
  std::string ui_file() const { return ui_state_path(user_folders(app.environment)); }
  bool ui_file_written() const { return fs::exists(ui_file()); }
  // Reads through the program's own loader, which turns a broken file into the defaults. Whether
  // anything was written at all is therefore asked with `ui_file_written`.
  UiState stored() const { return load_ui_state(user_folders(app.environment)); }

  // Lets the pause pass, so that the state is written, then starts again.
  void restart_after_pause() {
    // `advance` moves the app's timers forward, so no real time is waited for.
    app.advance(kUiStatePause);
    app.restart();
  }

  std::string panels_style() const { return app.attr(".panels", "style").value_or(""); }
  // Border 0 sets the width of the list and border 1 that of the center panel. The width travels
  // as text, as an input event from the page would carry it.
  void drag_border(std::size_t border, int width) {
    app.input(".panels .panel-resizer", border, std::to_string(width));
  }

  TestApp app;
};

TEST_F(WindowLayout, PanelsStartAtTheirDefaultWidthsWithAHandleOnEachBorder) {
  app.open_project();
  // The expected widths come from the type's own defaults, so changing a default does not break
  // this test.
  const PanelWidths defaults;
  EXPECT_EQ(panels_style(), "--list-width: " + std::to_string(defaults.list) +
                                "px; --center-width: " + std::to_string(defaults.center) + "px");
  ASSERT_EQ(app.count(".panels .panel-resizer"), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(app.attr(".panel-resizer", "role", i), "separator");
    EXPECT_EQ(app.attr(".panel-resizer", "aria-orientation", i), "vertical");
    EXPECT_EQ(app.attr(".panel-resizer", "tabindex", i), "0");
  }
  // These names must be the ones used in the style of `.panels`, or a handle would refer to a
  // property the layout does not have.
  EXPECT_EQ(app.attr(".panel-resizer", "data-width-var", 0), "--list-width");
  EXPECT_EQ(app.attr(".panel-resizer", "data-width-var", 1), "--center-width");
  EXPECT_FALSE(ui_file_written()) << "nothing changed, nothing is written";
}

TEST_F(WindowLayout, ADraggedBorderSetsTheWidthWithinItsLimits) {
  app.open_project();
  struct Case {
    std::size_t border;
    const char* reported;
    int list;
    int center;
  };
  const PanelWidths defaults;
  // The rows build on each other in one app: each expects the widths the rows before it left
  // behind. After "300" and "640", "120" is raised to the list's minimum while the center stays
  // 640. "99999" is then lowered to the maximum, and the last three rows change nothing, since
  // text that is not wholly a plain number is ignored instead of being limited.
  const Case cases[] = {
      {0, "300", 300, defaults.center},
      {1, "640", 300, 640},
      {0, "120", kMinListWidth, 640},  // below the minimum
      {1, "10", kMinListWidth, kMinCenterWidth},
      {1, "99999", kMinListWidth, kMaxPanelWidth},
      {0, "", kMinListWidth, kMaxPanelWidth},  // not a width: ignored
      {0, "250px", kMinListWidth, kMaxPanelWidth},
      {0, "-1e3", kMinListWidth, kMaxPanelWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    app.input(".panels .panel-resizer", c.border, c.reported);
    EXPECT_EQ(panels_style(), "--list-width: " + std::to_string(c.list) +
                                  "px; --center-width: " + std::to_string(c.center) + "px");
    // Both handles are checked after each row, so a change at one border must not alter the value
    // the other reports.
    EXPECT_EQ(app.attr(".panel-resizer", "aria-valuenow", 0), std::to_string(c.list));
    EXPECT_EQ(app.attr(".panel-resizer", "aria-valuenow", 1), std::to_string(c.center));
  }
}

TEST_F(WindowLayout, WidthsApplyToBothWorkspacesAndAtTheNextStart) {
  app.open_project();
  drag_border(0, 310);
  drag_border(1, 700);
  const std::string style = "--list-width: 310px; --center-width: 700px";
  EXPECT_EQ(panels_style(), style);
  // The workspaces share one pair of widths, so switching must not bring back the defaults.
  app.click(".tab", "LinkedIn");
  EXPECT_EQ(panels_style(), style);

  restart_after_pause();
  EXPECT_EQ(panels_style(), style);
  EXPECT_EQ(stored().panels, (PanelWidths{.list = 310, .center = 700}));
}

TEST_F(WindowLayout, ChangesAreWrittenOnceAfterAPause) {
  app.open_project();
  drag_border(0, 300);
  // The second change falls within the pause of the first, and only its value may reach the file.
  drag_border(0, 320);
  app.advance(kUiStatePause / 2);
  EXPECT_FALSE(ui_file_written()) << "written only after the pause";
  // The two halves add up to the full pause, so the write happens here and not before. With no
  // timer left afterwards, the two drags led to one write.
  app.advance(kUiStatePause / 2);
  EXPECT_EQ(stored().panels.list, 320);
  EXPECT_EQ(app.pending_timers(), 0u);
}

TEST_F(WindowLayout, AChangeJustBeforeTheWindowClosesIsKept) {
  app.open_project();
  drag_border(1, 600);
  // No time has passed, so the write must come from the views' own end and not from the timer.
  app.restart();  // the views end before the pause is over
  EXPECT_EQ(stored().panels.center, 600);
  EXPECT_EQ(app.attr(".panel-resizer", "aria-valuenow", 1), "600");
}

TEST_F(WindowLayout, ABrokenFileGivesTheDefaultsAndIsReplacedAtTheNextChange) {
  // The project is not open yet, so the test makes the folder itself.
  fs::create_directories(fs::path(ui_file()).parent_path());
  // The text breaks off before its closing braces and also has a word where a width belongs. The
  // 900 is readable, but nothing may be taken from a broken file, so the stored state below equals
  // the defaults.
  std::ofstream(ui_file()) << "{\"panels\": {\"list\": 900, \"center\": \"wide\"";
  app.open_project();
  EXPECT_TRUE(app.exists(".layout"));
  EXPECT_EQ(stored(), UiState{});
  drag_border(0, 280);
  app.advance(kUiStatePause);
  // The center keeps its default, which shows that the new file was written from the defaults and
  // not from remains of the old one.
  EXPECT_EQ(stored().panels, (PanelWidths{.list = 280, .center = PanelWidths{}.center}));
}

TEST_F(WindowLayout, TheChosenThemeIsAppliedAtTheNextStartWhateverTheSystemSays) {
  for (const bool system_light : {false, true}) {
    SCOPED_TRACE(system_light ? "light system" : "dark system");
    // Each round has its own app, since a theme stored in the first would decide the second.
    TestApp other;
    other.open_project();
    // The answer comes before the click because the button switches away from the theme in use: on
    // a light system it chooses dark, on a dark one light.
    other.answer_prefers_light(system_light);
    other.click(".btn-theme");
    const std::string chosen = system_light ? "dark" : "light";
    ASSERT_EQ(other.body_class(), chosen);
    other.advance(kUiStatePause);
    other.restart();

    EXPECT_EQ(other.body_class(), chosen) << "before the system answers";
    other.answer_prefers_light(system_light);
    EXPECT_EQ(other.body_class(), chosen) << "a stored choice wins over the system";
    // The button shows the theme it leads to, so a dark page has the sun.
    EXPECT_EQ(other.text(".btn-theme"), system_light ? "☀" : "🌙");
  }
}

TEST_F(WindowLayout, WithoutAChoiceTheThemeFollowsTheSystem) {
  app.open_project();
  // Makes sure that a state file exists, so that the missing theme is read from a real file.
  drag_border(0, 300);  // something else is stored
  restart_after_pause();
  EXPECT_EQ(stored().light_theme, std::nullopt);
  app.answer_prefers_light(true);
  // With no class on the body, neither forced theme applies and the style sheet's media query
  // decides.
  EXPECT_EQ(app.body_class(), std::nullopt);
  EXPECT_EQ(app.text(".btn-theme"), "🌙");
}

TEST_F(WindowLayout, AThemeChosenBeforeTheSystemAnswersStays) {
  app.open_project();
  // Until the system answers, the page counts as dark, so the first click gives light.
  app.click(".btn-theme");
  ASSERT_EQ(app.body_class(), "light");
  // A late answer that says dark must not undo the choice.
  app.answer_prefers_light(false);
  EXPECT_EQ(app.body_class(), "light");
  EXPECT_EQ(app.text(".btn-theme"), "🌙");
}

TEST_F(WindowLayout, NothingOfItGoesToTheSettingsFile) {
  app.open_project();
  app.answer_prefers_light(false);
  app.click(".btn-theme");
  drag_border(0, 300);
  app.click(".sort-choice", "Newest first");
  app.advance(kUiStatePause);
  // Without this check the test could pass because nothing had been saved anywhere.
  ASSERT_TRUE(ui_file_written());
  const auto settings =
      nlohmann::json::parse(read_file(config_path(user_folders(app.environment))));
  Texts keys;
  // The JSON object keeps its keys sorted, so they come out in alphabetical order whatever order
  // they were written in.
  for (const auto& [key, value] : settings.items()) keys.push_back(key);
  EXPECT_EQ(keys, (Texts{"api_key", "project_path", "provider"}));
}

// Both lists, in Blog and LinkedIn mode: three queued posts and two published ones whose
// names and dates disagree on the order, one without a date.
class ListSortTest : public WindowLayout, public ::testing::WithParamInterface<AppMode> {
 protected:
  // The names run from a to e in both workspaces, so the same two expected orders serve for both.
  // The files are written before the project opens, and it opens in Blog mode, so LinkedIn needs a
  // click on its tab.
  void SetUp() override {
    if (linkedin()) {
      write("linkedin/queue/a-old.md", linkedin_file("A old", "2025-01-01", "x"));
      write("linkedin/queue/b-new.md", linkedin_file("B new", "2025-06-01", "x"));
      write("linkedin/queue/c-undated.md", linkedin_file("C undated", "", "x"));
      write("linkedin/published/d-old.md", linkedin_file("D old", "2024-01-01", "x"));
      write("linkedin/published/e-new.md", linkedin_file("E new", "2024-05-01", "x"));
    } else {
      write("queue/a-old.md", post_text({.title = "A old", .date = "2025-01-01"}));
      write("queue/b-new.md", post_text({.title = "B new", .date = "2025-06-01"}));
      write("queue/c-undated.md", post_text({.title = "C undated", .date = ""}));
      write("blog/d-old.md", post_text({.title = "D old", .date = "2024-01-01"}));
      write("blog/e-new.md", post_text({.title = "E new", .date = "2024-05-01"}));
    }
    app.open_project();
    if (linkedin()) app.click(".tab", "LinkedIn");
  }

  bool linkedin() const { return GetParam() == AppMode::LinkedIn; }
  void write(const std::string& relative, const std::string& text) {
    app.write_file("content/fr/" + relative, text);
  }
  Texts rows() const { return app.texts(".panel-left .post-item-title"); }
  // One entry for each button, in the order shown; a button without the attribute gives an empty
  // string.
  Texts pressed() const {
    Texts out;
    for (std::size_t i = 0; i < app.count(".sort-choice"); ++i)
      out.push_back(app.attr(".sort-choice", "aria-pressed", i).value_or(""));
    return out;
  }
  // Goes through the other workspace and returns, to show that the order is not lost when the
  // lists are left.
  void switch_mode_and_back() {
    app.click(".tab", linkedin() ? "Blog" : "LinkedIn");
    app.click(".tab", linkedin() ? "LinkedIn" : "Blog");
  }

  // The queue comes before the published posts in both orders, since each section is sorted by
  // itself.
  const Texts by_name{"A old", "B new", "C undated", "D old", "E new"};
  // B, from June 2025, goes before A, from January, and C without a date comes last in its
  // section. Among the published posts, E, from May 2024, goes before D, from January.
  const Texts newest{"B new", "A old", "C undated", "E new", "D old"};
};

TEST_P(ListSortTest, TheListsHeaderOffersBothOrdersAndKeepsTheWorkspacesDefault) {
  EXPECT_EQ(app.text(".panel-left .list-sort-label"), "Sort");
  EXPECT_EQ(app.texts(".panel-left .sort-choice"), (Texts{"File name", "Newest first"}));
  // LinkedIn lists were always newest first; blog lists by name.
  EXPECT_EQ(rows(), linkedin() ? newest : by_name);
  EXPECT_EQ(pressed(), linkedin() ? (Texts{"false", "true"}) : (Texts{"true", "false"}));
  EXPECT_EQ(app.classes(".sort-choice", linkedin() ? 1 : 0), "sort-choice active");
}

TEST_P(ListSortTest, TheChosenOrderAppliesToBothSectionsAndIsRemembered) {
  // Picks the order that is not the workspace's default, so that a click without effect would
  // fail.
  app.click(".sort-choice", linkedin() ? "File name" : "Newest first");
  const Texts chosen = linkedin() ? by_name : newest;
  EXPECT_EQ(rows(), chosen);
  EXPECT_EQ(pressed(), linkedin() ? (Texts{"true", "false"}) : (Texts{"false", "true"}));
  switch_mode_and_back();
  EXPECT_EQ(rows(), chosen) << "kept while the program runs";

  restart_after_pause();
  if (linkedin()) app.click(".tab", "LinkedIn");
  EXPECT_EQ(rows(), chosen) << "and at the next start";
  EXPECT_EQ(stored().sort(GetParam()), linkedin() ? ListSort::Name : ListSort::Newest);
  // Compared with a fresh state, because the two workspaces have different defaults.
  EXPECT_EQ(stored().sort(linkedin() ? AppMode::Blog : AppMode::LinkedIn),
            UiState{}.sort(linkedin() ? AppMode::Blog : AppMode::LinkedIn))
      << "the other workspace keeps its own order";
}

TEST_P(ListSortTest, ASelectedRowStaysSelectedInTheNewOrder) {
  app.click(".panel-left .post-item", 0);
  // The first row moves to second place in the new order: "A old" in Blog and "B new" in LinkedIn.
  // A selection kept by position would therefore end up on another post.
  const std::string selected = rows()[0];
  app.click(".sort-choice", linkedin() ? "File name" : "Newest first");
  EXPECT_EQ(app.text(".panel-left .post-item.selected .post-item-title"), selected);
}

INSTANTIATE_TEST_SUITE_P(BothWorkspaces, ListSortTest,
                         ::testing::Values(AppMode::Blog, AppMode::LinkedIn), [](const auto& info) {
                           // The name becomes the end of the test's full name, where the framework
                           // allows only letters, digits and underscores and needs each to be
                           // unique.
                           return info.param == AppMode::LinkedIn ? "LinkedIn" : "Blog";
                         });

}  // namespace
}  // namespace quillmoor::test
