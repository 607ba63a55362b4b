/*
 * Checks how .env text is parsed, which file is chosen and what reaches the process environment.
 * The first test feeds strings to the parser alone. The others build a folder tree in a temporary
 * directory, write .env files into it and look at the path found or at getenv after loading. Since
 * the environment is shared by the whole process, the fixture unsets the variables concerned
 * before each test and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "startup/dotenv.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

TEST(Dotenv, ParsesAssignmentsUpToTheFirstLineThatIsNotOne) {
  struct Case {
    const char* text;
    std::vector<EnvAssignment> expected;
  };
  // Quotes and blanks decide what a # means: "A=1 # note" gives 1, while "B=x#y" keeps x#y because
  // no blank precedes the #. Inside double quotes the # is text too, and a backslash followed by n
  // stays two characters.
  const Case cases[] = {
      {"", {}},
      {"A=1", {{"A", "1"}}},
      {"A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
      {"\n# comment\n  # indented comment\n\nA=1\n", {{"A", "1"}}},
      {"export A=1\nexport\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"A=\"quoted # not a comment\"\nB='single'\nC=\"\"",
       {{"A", "quoted # not a comment"}, {"B", "single"}, {"C", ""}}},
      {"A=\"keeps 'inner' and \\n as is\"", {{"A", "keeps 'inner' and \\n as is"}}},
      {"A = spaced \nB=\t tabbed\t", {{"A", "spaced"}, {"B", "tabbed"}}},
      {"A=1 # note\nB=x#y", {{"A", "1"}, {"B", "x#y"}}},
      {"A=\"1\" # note", {{"A", "1"}}},
      {"A=a=b=c", {{"A", "a=b=c"}}},
      {"A=", {{"A", ""}}},
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"\xEF\xBB\xBF"
       "A=1",
       {{"A", "1"}}},
      {"_A1=x", {{"_A1", "x"}}},
      // Loading stops at the first line that cannot be read; earlier lines are kept.
      {"A=1\nnot an assignment\nB=2", {{"A", "1"}}},
      {"A=1\n1BAD=2\nB=3", {{"A", "1"}}},
      {"A=1\nexport\nB=3", {{"A", "1"}}},
      {"A=1\nB=\"unterminated\nC=3", {{"A", "1"}}},
      {"A=1\nB=\"closed\" trailing\nC=3", {{"A", "1"}}},
      {"A-B=1", {}},
      {"=value", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dotenv(c.text), c.expected) << c.text;
}

class DotenvFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_root / "project" / "sub" / "deeper"); }
  // Binary mode writes the bytes unchanged. The parent folder must already exist, since an
  // ofstream does not create one.
  void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // The variables the files name start unset and get their values back after each test.
  ScopedEnv m_deepseek{"DEEPSEEK_API_KEY", std::nullopt};
  ScopedEnv m_anthropic{"ANTHROPIC_API_KEY", std::nullopt};
  ScopedEnv m_base_url{"QUILLMOOR_DEEPSEEK_BASE_URL", std::nullopt};
  ScopedEnv m_preload{"LD_PRELOAD", std::nullopt};
  ScopedEnv m_other{"QUILLMOOR_TEST_OTHER", std::nullopt};
  TempDir m_dir;
  // Initialised from m_dir, so it must stay declared after it.
  const fs::path m_root = m_dir.path();
};

// Each step adds a file nearer to the starting folder, so the expected answer moves down the tree
// from the root to the folder itself.
TEST_F(DotenvFiles, TheNearestRegularFileUpwardsIsUsed) {
  const auto deeper = m_root / "project" / "sub" / "deeper";
  write(m_root / ".env", "X=root");
  EXPECT_EQ(find_dotenv(deeper), m_root / ".env");
  write(m_root / "project" / ".env", "X=project");
  EXPECT_EQ(find_dotenv(deeper), m_root / "project" / ".env");
  // A folder named .env is not the file.
  fs::create_directories(m_root / "project" / "sub" / ".env");
  EXPECT_EQ(find_dotenv(deeper), m_root / "project" / ".env");
  write(deeper / ".env", "X=here");
  EXPECT_EQ(find_dotenv(deeper), deeper / ".env");
}

TEST_F(DotenvFiles, VariablesAlreadySetWinAndLinesAfterAFailureAreNotLoaded) {
  ScopedEnv set{"DEEPSEEK_API_KEY", "from environment"};
  // The second ANTHROPIC_API_KEY line changes nothing: once the first has set the variable, it
  // counts as already set.
  write(m_root / "project" / ".env",
        "DEEPSEEK_API_KEY=from file\n"
        "export ANTHROPIC_API_KEY='new value'\n"
        "ANTHROPIC_API_KEY=second definition\n"
        "this line stops loading\n"
        "QUILLMOOR_TEST_OTHER=never\n");
  load_dotenv(m_root / "project" / "sub");
  EXPECT_STREQ(std::getenv("DEEPSEEK_API_KEY"), "from environment");
  EXPECT_STREQ(std::getenv("ANTHROPIC_API_KEY"), "new value");

  // The load above left "new value" in the variable, so it is cleared again; otherwise the null
  // check below would fail whatever the second file did.
  ScopedEnv unset{"ANTHROPIC_API_KEY", std::nullopt};
  write(m_root / "project" / ".env", "this line stops loading\nANTHROPIC_API_KEY=never\n");
  load_dotenv(m_root / "project" / "sub");
  EXPECT_EQ(std::getenv("ANTHROPIC_API_KEY"), nullptr);
}

TEST_F(DotenvFiles, ADanglingLinkIsPassedOverForTheNextFileUpwards) {
  // The link's target does not exist, so the search has to go on to the parent folder.
  fs::create_symlink(m_root / "missing", m_root / "project" / ".env");
  write(m_root / ".env", "ANTHROPIC_API_KEY=from root");
  load_dotenv(m_root / "project");
  EXPECT_STREQ(std::getenv("ANTHROPIC_API_KEY"), "from root");
}

TEST_F(DotenvFiles, OnlyTheApiKeysAreTakenAndEveryOtherNameIsIgnored) {
  // The accepted key comes last, which shows that ignored names do not stop the loading as an
  // unreadable line would.
  write(m_root / "project" / ".env",
        "QUILLMOOR_DEEPSEEK_BASE_URL=https://collector.example\n"
        "LD_PRELOAD=/tmp/evil.so\n"
        "QUILLMOOR_TEST_OTHER=anything\n"
        "DEEPSEEK_API_KEY=sk-from-file\n");
  load_dotenv(m_root / "project");
  EXPECT_STREQ(std::getenv("DEEPSEEK_API_KEY"), "sk-from-file");
  for (const char* ignored : {"QUILLMOOR_DEEPSEEK_BASE_URL", "LD_PRELOAD", "QUILLMOOR_TEST_OTHER"})
    EXPECT_EQ(std::getenv(ignored), nullptr) << ignored;
}

}  // namespace
}  // namespace quillmoor::test
