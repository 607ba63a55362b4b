/*
 * Checks how panel widths, theme and list sorts are stored between runs, and the row order that a
 * sort gives. Saving and loading find the file through user_folders, which works on an Environment
 * value, so the tests can redirect it without changing the process. Reading never fails: what
 * can't be used falls back to its default, one field at a time where the JSON parses.
 */
#include "state/user/ui_state.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "state/user/app_config.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class UiStateTest : public StoreTest {
 protected:
  // The base set-up must come first, since it makes the temporary folder that path() builds on.
  // Both variables then point inside it, which keeps the tests off the user's real files.
  void SetUp() override {
    StoreTest::SetUp();
    m_env.variables["XDG_STATE_HOME"] = path("state");
    m_env.variables["XDG_CONFIG_HOME"] = path("config");
  }
  Environment m_env;
};

TEST_F(UiStateTest, FileLiesInTheUsersStateFolder) {
  EXPECT_EQ(ui_state_path(user_folders(m_env)), path("state/quillmoor/ui.json"));
  // XDG_STATE_HOME is absent here, so the path is derived from HOME.
  const Environment home_only{{{"HOME", path("home")}}};
  EXPECT_EQ(ui_state_path(user_folders(home_only)), path("home/.local/state/quillmoor/ui.json"));
  EXPECT_EQ(ui_state_path(user_folders(Environment{})), "") << "no home folder, no file";
  // With no place for the file, saving reports failure.
  EXPECT_FALSE(save_ui_state(UiState{}, user_folders(Environment{})));
}

TEST_F(UiStateTest, WhatIsSavedIsLoadedBack) {
  // The last state uses limits of the allowed widths, which must load back unchanged. Each save
  // replaces the one before in the same file.
  const UiState states[] = {
      UiState{},
      {.panels = {.list = 333, .center = 777},
       .light_theme = true,
       .blog_sort = ListSort::Newest,
       .linkedin_sort = ListSort::Name},
      {.panels = {.list = kMinListWidth, .center = kMaxPanelWidth}, .light_theme = false},
  };
  for (const UiState& state : states) {
    ASSERT_TRUE(save_ui_state(state, user_folders(m_env)));
    EXPECT_EQ(load_ui_state(user_folders(m_env)), state);
  }
  EXPECT_EQ(names("state/quillmoor"), std::set<std::string>{"ui.json"})
      << "no temporary file is left";
  struct stat st;
  ASSERT_EQ(::stat(path("state/quillmoor/ui.json").c_str(), &st), 0);
  // The mask keeps the permission bits alone: the owner may read and write, others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UiStateTest, FileIsAPlainJsonObject) {
  const UiState state{.panels = {.list = 280, .center = 520},
                      .light_theme = true,
                      .blog_sort = ListSort::Name,
                      .linkedin_sort = ListSort::Newest};
  ASSERT_TRUE(save_ui_state(state, user_folders(m_env)));
  // Both sides are parsed, so key order and spacing are free, but the names and words are fixed.
  EXPECT_EQ(nlohmann::json::parse(read("state/quillmoor/ui.json")),
            nlohmann::json::parse(R"({"panels":{"list":280,"center":520},"theme":"light",
                                      "sort":{"blog":"name","linkedin":"newest"}})"));
}

TEST_F(UiStateTest, ReadingIsLenient) {
  const UiState defaults;
  // Builds the expected state from the defaults plus the named changes, so each case also checks
  // that the other fields kept their defaults.
  auto with = [&](auto change) {
    UiState state;
    change(state);
    return state;
  };
  struct Case {
    const char* json;
    UiState expected;
  };
  // Widths out of range are dropped, not clamped: 199 and 4001 both give the default. Neither
  // 300.5 nor "500" is converted. JSON that is cut short loses everything, even a width that could
  // be read, while a bad theme or sort in whole JSON leaves a good width standing. Unknown keys
  // are ignored.
  const Case cases[] = {
      {"", defaults},
      {"not json", defaults},
      {"[1, 2]", defaults},
      {R"({"panels": {"list": 300)", defaults},
      {"{}", defaults},
      {R"({"panels": "wide", "theme": 1, "sort": []})", defaults},
      {R"({"panels": {"list": 199, "center": 4001}})", defaults},
      {R"({"panels": {"list": -5, "center": 1e9}})", defaults},
      {R"({"panels": {"list": 300.5, "center": "500"}})", defaults},
      {R"({"panels": {"list": 300}, "theme": "blue", "sort": {"blog": "date"}})",
       with([](UiState& s) { s.panels.list = 300; })},
      {R"({"panels": {"center": 640}, "theme": "dark"})", with([](UiState& s) {
         s.panels.center = 640;
         s.light_theme = false;
       })},
      {R"({"theme": "system", "sort": {"blog": "newest", "linkedin": "name"}})",
       with([](UiState& s) {
         s.blog_sort = ListSort::Newest;
         s.linkedin_sort = ListSort::Name;
       })},
      {R"({"version": 7, "panels": {"list": 250, "preview": 400}, "extra": {"x": [1]}})",
       with([](UiState& s) { s.panels.list = 250; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parse_ui_state(c.json), c.expected);
  }
}

TEST_F(UiStateTest, ABrokenOrUnreadableFileGivesTheDefaults) {
  write("state/quillmoor/ui.json", "{\"panels\": \xff\xfe");
  EXPECT_EQ(load_ui_state(user_folders(m_env)), UiState{});
  std::filesystem::remove(path("state/quillmoor/ui.json"));
  // The file has to go first, because a folder can't be made where a file has the same name.
  mkdir("state/quillmoor/ui.json");
  EXPECT_EQ(load_ui_state(user_folders(m_env)), UiState{}) << "a folder in its place";
}

TEST_F(UiStateTest, NeverTouchesTheSettings) {
  const AppConfig config{.project_path = "/blog", .provider = Provider::Claude, .api_key = "k"};
  ASSERT_TRUE(save_app_config(config, user_folders(m_env)));
  // The text is taken before the UI state is saved, so the later comparison catches even a rewrite
  // with equal values but other formatting.
  const std::string settings = read("config/quillmoor/config.json");
  ASSERT_TRUE(
      save_ui_state({.light_theme = false, .blog_sort = ListSort::Newest}, user_folders(m_env)));
  EXPECT_EQ(read("config/quillmoor/config.json"), settings);
  EXPECT_EQ(load_app_config(user_folders(m_env)), config);
}

TEST(ListOrder, RowsFollowTheChosenSort) {
  struct Row {
    std::string file_name;
    std::string date;
  };
  const std::vector<Row> rows = {
      {"b.md", "2025-03-01"}, {"d.md", ""},           {"a.md", "2025-03-01"},
      {"e.md", "2024-12-31"}, {"c.md", "2026-01-05"}, {"f.md", ""},
  };
  struct Case {
    ListSort sort;
    std::vector<std::string> expected;
  };
  // Under Newest, a.md and b.md share a date and so go by name, and the undated d.md and f.md come
  // after e.md, the oldest.
  const Case cases[] = {
      {ListSort::Name, {"a.md", "b.md", "c.md", "d.md", "e.md", "f.md"}},
      // Equal dates and rows without one go by name.
      {ListSort::Newest, {"c.md", "a.md", "b.md", "e.md", "d.md", "f.md"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const Row* row : in_order(rows, c.sort)) names.push_back(row->file_name);
    EXPECT_EQ(names, c.expected);
  }
}

}  // namespace
}  // namespace quillmoor::test
