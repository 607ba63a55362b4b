/*
 * Covers where the user's configuration is stored, how it is saved and loaded, and which API key
 * results from it. The tests pass a made-up Environment to user_folders and hand the result to the
 * path, save and load functions, so the real home folder is not involved. Loading has no error
 * result: a missing or faulty file gives a default AppConfig. Saving does report failure, and the
 * tests check file modes as well as content.
 */
#include "state/user/app_config.h"

#include <sys/stat.h>

#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class AppConfigTest : public StoreTest {
 protected:
  // The base class is set up first, and the configuration folder is then placed inside the test's
  // own folder.
  void SetUp() override {
    StoreTest::SetUp();
    m_env.variables["XDG_CONFIG_HOME"] = path("xdg");
  }
  Environment m_env;
};

TEST_F(AppConfigTest, PathFollowsTheUsersConfigFolder) {
  EXPECT_EQ(config_path(user_folders(m_env)), path("xdg") + "/quillmoor/config.json");
  const Environment home_only{{{"HOME", path("home")}}};
  EXPECT_EQ(config_path(user_folders(home_only)), path("home") + "/.config/quillmoor/config.json");
  // A relative XDG_CONFIG_HOME is not a valid setting and is ignored.
  const Environment relative_xdg{{{"XDG_CONFIG_HOME", "relative"}, {"HOME", path("home")}}};
  EXPECT_EQ(config_path(user_folders(relative_xdg)),
            path("home") + "/.config/quillmoor/config.json");
}

TEST_F(AppConfigTest, TheCreatedConfigFolderIsTheUsersAlone) {
  ASSERT_TRUE(save_app_config(AppConfig{}, user_folders(m_env)));
  struct stat st;
  ASSERT_EQ(::stat(path("xdg/quillmoor").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppConfigTest, WithoutAHomeFolderNothingIsSavedAnywhere) {
  write("cwd/.keep", "");
  const auto started_in = std::filesystem::current_path();
  // A relative or empty configuration path would resolve against the working directory, so the
  // test moves into an empty folder where a stray file would show.
  std::filesystem::current_path(path("cwd"));
  AppConfig config;
  config.api_key = "sk-secret";
  for (const Environment& env :
       {Environment{}, Environment{{{"HOME", "relative"}, {"XDG_CONFIG_HOME", "also-relative"}}}}) {
    EXPECT_EQ(config_path(user_folders(env)), "");
    EXPECT_FALSE(save_app_config(config, user_folders(env)));
    EXPECT_EQ(load_app_config(user_folders(env)), AppConfig{});
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so a failed one still lets
  // the working directory be restored for the tests that follow.
  std::filesystem::current_path(started_in);
  EXPECT_EQ(names("cwd"), std::set<std::string>{".keep"});
}

TEST_F(AppConfigTest, FirstRunGivesTheDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_app_config(user_folders(m_env)), AppConfig{});
  EXPECT_FALSE(exists("xdg"));
}

TEST_F(AppConfigTest, SaveWritesTheExactLayoutReadableByTheUserOnly) {
  AppConfig config;
  config.project_path = "C:\\blog \"quoted\" carrière";
  config.provider = Provider::Claude;
  ASSERT_TRUE(save_app_config(config, user_folders(m_env)));
  // An unset key is written as null rather than left out, quotes and backslashes are escaped, the
  // accented letter stays as UTF-8, and no newline follows the last brace.
  EXPECT_EQ(read("xdg/quillmoor/config.json"),
            "{\n"
            "  \"project_path\": \"C:\\\\blog \\\"quoted\\\" carrière\",\n"
            "  \"provider\": \"Claude\",\n"
            "  \"api_key\": null\n"
            "}");
  struct stat st;
  ASSERT_EQ(::stat(config_path(user_folders(m_env)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_app_config(user_folders(m_env)), config);
}

TEST_F(AppConfigTest, SaveKeepsTheFilePrivateWhenReplacingAnOpenOne) {
  // Starts from a file that others can read, so keeping the old file's mode would fail the check
  // for 0600.
  write("xdg/quillmoor/config.json", "{}");
  ::chmod(config_path(user_folders(m_env)).c_str(), 0644);
  AppConfig config;
  config.api_key = "sk-secret";
  ASSERT_TRUE(save_app_config(config, user_folders(m_env)));
  struct stat st;
  ASSERT_EQ(::stat(config_path(user_folders(m_env)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_app_config(user_folders(m_env)), config);
  // No temporary file may stay beside the configuration, as it could hold the key.
  EXPECT_EQ(names("xdg/quillmoor"), std::set<std::string>{"config.json"});
}

TEST_F(AppConfigTest, AFailedSaveNamesNoSecret) {
  // A plain file named xdg prevents the quillmoor folder from being created, which makes the save
  // fail.
  write("xdg", "a file where the folder should be");
  AppConfig config;
  config.api_key = "sk-secret";
  auto saved = save_app_config(config, user_folders(m_env));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text.find("sk-secret"), std::string::npos);
  EXPECT_EQ(load_app_config(user_folders(m_env)), AppConfig{});
}

TEST_F(AppConfigTest, ReadsWhatAValidFileHolds) {
  struct Case {
    const char* json;
    AppConfig expected;
  };
  // A missing field and a null one both load as unset, while an empty key stays an empty string.
  // Unknown fields are skipped.
  const Case cases[] = {
      {R"({"project_path": "/blog", "provider": "Claude", "api_key": "k"})",
       {"/blog", Provider::Claude, "k"}},
      {R"({"provider": "DeepSeek"})", {std::nullopt, Provider::DeepSeek, std::nullopt}},
      {R"({"project_path": null, "provider": "Claude", "api_key": null, "extra": [1, {}]})",
       {std::nullopt, Provider::Claude, std::nullopt}},
      {R"({"api_key": "", "provider": "DeepSeek"})", {std::nullopt, Provider::DeepSeek, ""}},
  };
  for (const auto& c : cases) {
    write("xdg/quillmoor/config.json", c.json);
    EXPECT_EQ(load_app_config(user_folders(m_env)), c.expected) << c.json;
  }
}

TEST_F(AppConfigTest, AnyFaultInTheFileGivesTheDefaults) {
  // One bad field discards the whole file, so a valid project_path is lost with it. Provider names
  // are case-sensitive, a lone \xE9 byte is not valid UTF-8, and the very deep nesting must end in
  // defaults rather than exhaust the stack.
  const std::string faulty[] = {
      "",
      "not json",
      R"({"project_path": "/blog"})",  // no provider: the folder is lost too
      R"({"project_path": "/blog", "provider": "deepseek"})",
      R"({"project_path": "/blog", "provider": "OpenAI"})",
      R"({"project_path": "/blog", "provider": null})",
      R"({"project_path": 42, "provider": "Claude"})",
      R"({"project_path": "/blog", "provider": "Claude", "api_key": ["k"]})",
      R"({"project_path": "/blog", "provider": "Claude"} trailing)",
      R"(["provider", "Claude"])",
      R"("Claude")",
      "{\"project_path\": \"caf\xE9\", \"provider\": \"Claude\"}",
      std::string(100000, '[') + std::string(100000, ']'),
      std::string(100000, '{'),
  };
  for (const auto& text : faulty) {
    write("xdg/quillmoor/config.json", text);
    // The message is cut to 80 characters because some inputs are 100000 characters or longer.
    EXPECT_EQ(load_app_config(user_folders(m_env)), AppConfig{}) << text.substr(0, 80);
  }
  mkdir("dir-xdg/quillmoor/config.json");
  const Environment folder_in_the_way{{{"XDG_CONFIG_HOME", path("dir-xdg")}}};
  EXPECT_EQ(load_app_config(user_folders(folder_in_the_way)), AppConfig{});
}

TEST(EffectiveApiKey, StoredKeyFirstThenTheProvidersVariable) {
  struct Case {
    Provider provider;
    std::optional<std::string> stored;
    std::optional<std::string> deepseek_env;
    std::optional<std::string> anthropic_env;
    std::string expected;
  };
  // An empty stored key counts as absent, so the environment is asked, but a stored key is
  // returned untrimmed: "stored " keeps its blank. The other provider's variable is no substitute,
  // and a value that is not UTF-8 gives an empty key.
  const Case cases[] = {
      {Provider::DeepSeek, "stored ", "env", std::nullopt, "stored "},
      {Provider::DeepSeek, "", "env", std::nullopt, "env"},
      {Provider::DeepSeek, std::nullopt, "env", "other", "env"},
      {Provider::Claude, std::nullopt, "env", "anthropic", "anthropic"},
      {Provider::Claude, std::nullopt, "env", std::nullopt, ""},
      {Provider::Claude, std::nullopt, std::nullopt, "", ""},
      {Provider::DeepSeek, std::nullopt, "bad \xFF key", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Environment env;
    if (c.deepseek_env) env.variables["DEEPSEEK_API_KEY"] = *c.deepseek_env;
    if (c.anthropic_env) env.variables["ANTHROPIC_API_KEY"] = *c.anthropic_env;
    AppConfig config;
    config.provider = c.provider;
    config.api_key = c.stored;
    EXPECT_EQ(effective_api_key(config, env), c.expected);
  }
}

}  // namespace
}  // namespace quillmoor::test
