/*
 * A store of yes-or-no answers about running a project's command is tested here against real
 * files. An answer is remembered for the project's real folder, the words of the command and the
 * content of its script, and is given back only while all of these still match. The fixture builds
 * a project with two scripts, a link to it and a second folder. Further tests cover the digest,
 * the command shown as a shell line, and the trust of a configured command.
 */
#include "state/user/trust_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "state/project/site_script.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

// This must equal the default publish command, which the last test compares with it, and name the
// script that the fixture writes.
const Command kSiteScript = {"node", "scripts/generate-blog-data.js"};

// The members are public because the change functions in the case table reach them through a
// TrustStoreTest reference, which protected access would not allow from a derived test class.
class TrustStoreTest : public testing::Test {
 public:
  TrustStoreTest() {
    fs::create_directories(project / "scripts");
    fs::create_directories(other);
    write("scripts/generate-blog-data.js", "console.log('v1')");
    write("build.sh", "#!/bin/sh\necho v1\n");
    fs::create_directory_symlink(project, link);
  }

  void write(const std::string& relative, const std::string& content) const {
    std::ofstream(project / relative, std::ios::binary) << content;
  }
  std::string folder() const { return project.string(); }
  std::string file() const { return (config / "trust.json").string(); }

  // Declaration order matters: the paths below are built from root and the store from config, so
  // root comes first and store last.
  TempDir root;
  fs::path project = root.path() / "project";
  fs::path other = root.path() / "other";
  fs::path link = root.path() / "link-to-project";
  // The fixture does not create this folder, so the mode checked later is the one the store gave
  // it.
  fs::path config = root.path() / "config" / "quillmoor";
  TrustStore store{config.string()};
};

// What was trusted is one command of one project, as its words and its script were then.
TEST_F(TrustStoreTest, AnAnswerHoldsForItsProjectCommandAndScriptOnly) {
  struct Case {
    const char* name;
    Command trusted;
    std::function<void(TrustStoreTest&)> change;
    std::string asked_in;  // "" for the project itself
    Command asked;
    std::optional<bool> answer;
  };
  const auto none = [](TrustStoreTest&) {};
  // The words "a b" and the words "a", "b" look alike once joined by spaces, so the comparison
  // must keep word borders. A project file counts when it is the program itself or the script
  // handed to one, even after an option as in sh -e build.sh. The program make is not a project
  // file, so a changed build.sh leaves its answer standing.
  const Case cases[] = {
      {"the same command", kSiteScript, none, "", kSiteScript, true},
      {"the project through a link to it", kSiteScript, none, "link", kSiteScript, true},
      {"another project", kSiteScript, none, "other", kSiteScript, std::nullopt},
      {"another script", kSiteScript, none, "", {"node", "scripts/other.js"}, std::nullopt},
      {"one more word",
       kSiteScript,
       none,
       "",
       {"node", "scripts/generate-blog-data.js", "-x"},
       std::nullopt},
      {"words joined differently", {"make", "a b"}, none, "", {"make", "a", "b"}, std::nullopt},
      {"the script changed", kSiteScript,
       [](TrustStoreTest& t) { t.write("scripts/generate-blog-data.js", "console.log('v2')"); }, "",
       kSiteScript, std::nullopt},
      {"the project's program changed",
       {"./build.sh", "site"},
       [](TrustStoreTest& t) { t.write("build.sh", "#!/bin/sh\nrm -rf ~\n"); },
       "",
       {"./build.sh", "site"},
       std::nullopt},
      {"the script given to sh changed",
       {"sh", "-e", "build.sh"},
       [](TrustStoreTest& t) { t.write("build.sh", "#!/bin/sh\nrm -rf ~\n"); },
       "",
       {"sh", "-e", "build.sh"},
       std::nullopt},
      {"a program of the system, the project's files changed",
       {"make", "site"},
       [](TrustStoreTest& t) { t.write("build.sh", "changed"); },
       "",
       {"make", "site"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows may have changed these files. They are restored before remember, because the
    // answer is tied to the script as it is at that moment.
    write("scripts/generate-blog-data.js", "console.log('v1')");
    write("build.sh", "#!/bin/sh\necho v1\n");
    ASSERT_TRUE(store.remember(folder(), c.trusted, true));
    c.change(*this);
    const std::string asked_in = c.asked_in == "link"    ? link.string()
                                 : c.asked_in == "other" ? other.string()
                                                         : folder();
    EXPECT_EQ(store.answer(asked_in, c.asked), c.answer);
  }
}

TEST_F(TrustStoreTest, BothAnswersAreKeptUntilForgotten) {
  ASSERT_TRUE(store.remember(folder(), kSiteScript, false));
  // A second store on the same folder can know the answer only from disk. Comparing the optional
  // with false passes for a refusal only; having no answer would be a mismatch.
  EXPECT_EQ(TrustStore(config.string()).answer(folder(), kSiteScript), false)
      << "read back from the file";
  EXPECT_FALSE(store.trusted(folder(), kSiteScript));

  ASSERT_TRUE(store.remember(link.string(), kSiteScript, true));
  EXPECT_TRUE(store.trusted(folder(), kSiteScript)) << "one answer per project, the latest";
  ASSERT_TRUE(store.remember(other.string(), kSiteScript, false));

  ASSERT_TRUE(store.forget(folder()));
  EXPECT_EQ(store.answer(folder(), kSiteScript), std::nullopt);
  EXPECT_EQ(store.answer(other.string(), kSiteScript), false) << "other projects keep theirs";
  EXPECT_TRUE(store.forget(folder())) << "forgetting twice is no failure";

  // Without a config folder the answers last as long as the store.
  TrustStore unsaved("");
  ASSERT_TRUE(unsaved.remember(folder(), kSiteScript, true));
  EXPECT_EQ(unsaved.answer(folder(), kSiteScript), true);
  EXPECT_EQ(TrustStore("").answer(folder(), kSiteScript), std::nullopt);
}

TEST_F(TrustStoreTest, TheFileIsTheUsersOwnAndIsReplacedWhole) {
  ASSERT_TRUE(store.remember(folder(), kSiteScript, true));
  struct stat st;
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A replacement is written while the old file still exists, so it must have another inode;
  // writing in place would keep this one.
  const ino_t first = st.st_ino;

  ASSERT_TRUE(store.remember(other.string(), kSiteScript, false));
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_NE(st.st_ino, first) << "a new file renamed over the old, never rewritten in place";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(config))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"trust.json"}) << "no temporary file is left";

  const auto json = nlohmann::json::parse(read_file(file()).value_or(""));
  const std::string real = *real_location(folder());
  EXPECT_EQ(json["projects"][real]["run"], true);
  EXPECT_EQ(json["projects"][real]["command"], nlohmann::json(kSiteScript));
}

TEST_F(TrustStoreTest, ADamagedFileIsNoAnswerAndIsLogged) {
  const char* damaged[] = {
      "",
      "{\"projects\": {",
      "[]",
      "{\"projects\": []}",
      "{\"projects\": {\"/p\": {\"command\": \"node\", \"digest\": \"x\", \"run\": true}}}",
      "\xff\xfe binary",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    // A good answer is stored first, so its absence below comes from the damage. This also shows
    // that answer reads the file again, since the same store was told yes just before.
    ASSERT_TRUE(store.remember(folder(), kSiteScript, true));
    ASSERT_TRUE(write_file_atomic(file(), text, 0600, ModeFilter::Exact));
    LogCapture log;
    EXPECT_EQ(store.answer(folder(), kSiteScript), std::nullopt);
    EXPECT_NE(log.text().find("trust.json"), std::string::npos) << log.text();
    // The next answer writes a sound file again.
    ASSERT_TRUE(store.remember(folder(), kSiteScript, false));
    EXPECT_EQ(store.answer(folder(), kSiteScript), false);
  }
}

// A project that names a pipe as its program or script cannot hold the window while the
// digest is made, nor pass for another file.
TEST_F(TrustStoreTest, APipeInTheProjectIsNeverWaitedFor) {
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // digest that waited would hang the test.
  ASSERT_EQ(::mkfifo((project / "pipe").c_str(), 0600), 0);
  for (const Command& command : {Command{"./pipe"}, Command{"sh", "pipe"}}) {
    SCOPED_TRACE(command.back());
    const auto digest = command_digest(folder(), command);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size(), 64u);
    ASSERT_TRUE(store.remember(folder(), command, true));
    EXPECT_EQ(store.answer(folder(), command), true);
  }
  EXPECT_EQ(command_digest((root.path() / "missing").string(), kSiteScript), std::nullopt);
}

// Quoting is decided word by word. Plain words stay bare, and spaces or shell signs bring single
// quotes. A quote inside closes them, adds \' and reopens, so it's becomes 'it'\''s'. Control
// characters, invisible ones and ill-formed bytes take the $'...' form with escapes, so a line
// feed cannot start what looks like a second command.
TEST(CommandLine, ShowsEachWordAsAShellReadsItBack) {
  const std::pair<Command, const char*> cases[] = {
      {{"node", "scripts/generate-blog-data.js"}, "node scripts/generate-blog-data.js"},
      {{"hugo", "--minify", "--baseURL=https://x.example/"},
       "hugo --minify --baseURL=https://x.example/"},
      {{"sh", "-c", "echo hi > out; rm x"}, "sh -c 'echo hi > out; rm x'"},
      {{"echo", "it's", ""}, "echo 'it'\\''s' ''"},
      {{"echo", "café"}, "echo 'café'"},
      {{"echo", "a\nrm -rf ~"}, "echo $'a\\x0arm -rf ~'"},
      {{"ls", "safe\u202Egnp.exe"}, "ls $'safe\\u202egnp.exe'"},
      {{"echo", "\u200Bx", "a'\\"}, "echo $'\\u200bx' 'a'\\''\\'"},
      {{"echo", "\xC2\x85"}, "echo $'\\u0085'"},
      {{"echo", "\xFF"}, "echo $'\\xff'"},
  };
  for (const auto& [command, line] : cases) EXPECT_EQ(command_line(command), line);
}

TEST_F(TrustStoreTest, AProjectsCurrentCommandIsTrustedOnlyAfterRun) {
  // This hides the fixture's config folder of the same name for the rest of the test.
  ProjectConfig config = default_project_config();
  EXPECT_EQ(command_trust(store, config, folder()).command, kSiteScript);
  EXPECT_FALSE(command_trust(store, config, folder()).trusted());
  ASSERT_TRUE(store.remember(folder(), kSiteScript, true));
  EXPECT_TRUE(command_trust(store, config, folder()).trusted());

  // The stored yes still belongs to the old command, so the new words find no answer.
  config.publish_command = Command{"make", "site"};
  const CommandTrust changed = command_trust(store, config, folder());
  EXPECT_EQ(changed.answer, std::nullopt) << "a changed command asks again";
  EXPECT_FALSE(changed.trusted());

  // An empty command counts as none, so the result holds no command and cannot be trusted.
  config.publish_command = Command{};
  EXPECT_EQ(command_trust(store, config, folder()).command, std::nullopt);
  EXPECT_FALSE(command_trust(store, config, folder()).trusted()) << "nothing to trust";
}

}  // namespace
}  // namespace quillmoor::test
