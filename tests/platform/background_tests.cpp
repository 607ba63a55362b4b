// The site script and the folder watcher on a real GLib main context.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gio_folder_watcher.h"
#include "platform/process_site_script.h"
#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "support/run_until.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;

// A main context of the test's own, the thread's default while the test runs.
class MainContextTest : public testing::Test {
 protected:
  // The member initialiser has made m_context by the time this body runs. GIO objects and timeouts
  // that attach to the thread's default context land on this one from here on, so nothing reaches
  // the global context or a later test.
  MainContextTest() { g_main_context_push_thread_default(m_context); }
  ~MainContextTest() override {
    // Drain what is ready while the context is still the thread's default and the temporary folder
    // still exists. The loop ends at the first pass that dispatches nothing, so it does not wait
    // for timers that are not yet due.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }

  // Runs the context until `done`, false when `limit` passes first.
  bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // FALSE keeps an iteration from blocking, so the limit is still noticed when no source becomes
    // ready. The short sleep spares the processor between passes.
    return run_until([this] { g_main_context_iteration(m_context, FALSE); }, done, limit,
                     [] { std::this_thread::sleep_for(1ms); });
  }

  std::string path(const std::string& relative) const { return (m_dir.path() / relative).string(); }
  void write(const std::string& relative, const std::string& text, bool executable = false) {
    // An output stream does not create folders, so a path such as "bin/fake-node" needs its parent
    // made first.
    std::filesystem::create_directories((m_dir.path() / relative).parent_path());
    // The stream is a temporary that closes at the end of this statement. The text is therefore on
    // disk, and no writer holds the file, before anyone tries to execute it; Linux refuses to
    // execute a file still open for writing.
    std::ofstream(path(relative)) << text;
    if (executable) ::chmod(path(relative).c_str(), 0755);
  }

  GMainContext* m_context = g_main_context_new();
  TempDir m_dir;
};

// Whether a process of `group` still runs. A zombie does not count: it has ended, and
// whoever inherited it as an orphan may take its time to reap it, or never do.
bool group_runs(pid_t group) {
  // With an error code, a /proc that cannot be opened gives an empty listing, and the answer is
  // false.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    // Many entries of /proc are not processes, and a process may end between the listing and this
    // read. In both cases no line comes and the entry is skipped.
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state parent group ...", where the name may hold spaces and parentheses.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    // Parsing starts after the last parenthesis. From "4242 (sleep) S 4200 4200 ..." this leaves "
    // S 4200 4200 ...", which gives state S, parent 4200 and group 4200.
    std::istringstream fields(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group && state != 'Z')
      return true;
  }
  return false;
}

// Commands that leave a background child holding their output after they exit, and write
// their pid, their group's id, to the file "group" in the project folder.
const SiteCommand kLeavesAChild = {"sh", "-c", "echo $$ > group; (sleep 300) & echo started"};
// Its child ignores SIGTERM, so only SIGKILL ends it.
const SiteCommand kLeavesAStubbornChild = {
    "sh", "-c", "trap '' TERM; echo $$ > group; (sleep 300) & echo started"};

class ProcessSiteScriptTest : public MainContextTest {
 protected:
  ProcessSiteScriptTest() {
    // The runs start in this folder and write_group's counterpart file lands in it, so it must
    // exist before the first start.
    std::filesystem::create_directories(path("project"));
    // The test's own bin comes first, so a bare "fake-node" resolves there, while sh, touch and
    // sleep still come from the system. The two keys are set so that a test can see them withheld.
    m_env.variables = {{"PATH", path("bin") + ":/usr/bin:/bin"},
                       {"DEEPSEEK_API_KEY", "sk-secret"},
                       {"ANTHROPIC_API_KEY", "sk-other"}};
  }

  // Runs `command` to its end in the project folder, with `node` standing for the program
  // node names; nothing when it reports no end.
  std::optional<SiteScriptOutcome> run(
      const std::string& node, std::chrono::milliseconds limit = kSiteScriptTimeLimit,
      SiteCommand command = {std::string(kNodeProgram), std::string(kSiteScriptPath)},
      std::chrono::milliseconds kill_grace = kSiteScriptKillGrace) {
    // The runner lives for this one call. If the wait below runs out, leaving the function
    // destroys the runner and so ends the command as well.
    ProcessSiteScript runner(node, m_env, limit, kill_grace);
    std::optional<SiteScriptOutcome> outcome;
    bool reported_at_once = false;
    // The returned Cancel is dropped on purpose: dropping it does not cancel, and the run goes on
    // to its report.
    runner.start(path("project"), std::move(command),
                 [&](SiteScriptOutcome o) { outcome = std::move(o); });
    // Read before the context has turned even once, so a value here can only have been set from
    // inside start.
    reported_at_once = outcome.has_value();
    EXPECT_FALSE(reported_at_once) << "the outcome comes from the loop, never from start";
    // This wait has its own ten seconds, whatever limit the runner was given. A command meant to
    // time out needs a limit and grace well below that.
    EXPECT_TRUE(spin_until([&] { return outcome.has_value(); }));
    return outcome;
  }

  // The group id that one of the commands above wrote, once it has; 0 when it never does.
  pid_t written_group() {
    pid_t group = 0;
    // The file is opened afresh on each pass, because the shell may not have created or filled it
    // yet. A failed read leaves the group at 0 and the wait continues.
    spin_until([&] {
      std::ifstream(path("project/group")) >> group;
      return group > 0;
    });
    return group;
  }

  Environment m_env;
};

TEST_F(ProcessSiteScriptTest, RunsInTheProjectFolderWithoutTheKeysAndKeepsTheMergedOutput) {
  // The script prints its folder, each argument in brackets, the keys and a line on stderr. The
  // form ${NAME-none} prints "none" for an unset variable alone, so a key passed on as an empty
  // string would fail the test too. Exit code 3 cannot be mistaken for a default.
  write("bin/fake-node",
        "#!/bin/sh\npwd\nfor a in \"$@\"; do echo \"[$a]\"; done\n"
        "echo \"keys: ${DEEPSEEK_API_KEY-none} ${ANTHROPIC_API_KEY-none}\"\n"
        "echo oops >&2\nexit 3\n",
        true);
  // Once by full path and once by bare name, which has to be looked up in the PATH of m_env.
  for (const std::string program : {path("bin/fake-node"), std::string("fake-node")}) {
    const auto outcome = run(program);
    ASSERT_TRUE(outcome) << program;
    EXPECT_EQ(outcome->exit_code, 3) << program;
    EXPECT_FALSE(outcome->timed_out);
    // "oops" went to stderr, yet it stands in the same text and in the order written.
    EXPECT_EQ(outcome->output,
              path("project") + "\n[scripts/generate-blog-data.js]\nkeys: none none\noops\n")
        << program;
  }
}

TEST_F(ProcessSiteScriptTest, AMissingProgramIsReportedAsNotStarted) {
  for (const std::string program : {path("no-such-node"), std::string("no-such-node")}) {
    const auto outcome = run(program);
    ASSERT_TRUE(outcome);
    // An absent exit code tells a program that never started from one that ran and failed.
    EXPECT_FALSE(outcome->exit_code);
    EXPECT_FALSE(outcome->start_error.empty()) << program;
  }
}

TEST_F(ProcessSiteScriptTest, AProjectsCommandRunsWithItsArgumentsAndNoShell) {
  // The script writes its first argument to the file named by its second, so a split or expanded
  // argument would show in the text or in the file's name.
  write("project/tools/stamp", "#!/bin/sh\necho \"[$1]\" > \"$2\"\n", true);
  // A shell would cut the first command at the semicolon and expand $HOME and the asterisk. The
  // last two rows name a program inside the project by a relative path, with and without the
  // leading dot.
  const struct {
    SiteCommand command;
    std::string file;  // the file the command makes in the project folder
    std::string text;
  } cases[] = {
      {{"touch", "a b; rm -rf x", "$HOME"}, "a b; rm -rf x", ""},
      {{"tools/stamp", "* two words", "out"}, "out", "[* two words]\n"},
      {{"./tools/stamp", "dot", "dotted"}, "dotted", "[dot]\n"},
  };
  for (const auto& c : cases) {
    // The node path given here does not exist, so a success shows that a project's own command
    // does not depend on node.
    const auto outcome = run(path("no-node"), kSiteScriptTimeLimit, c.command);
    ASSERT_TRUE(outcome) << c.command.front();
    EXPECT_EQ(outcome->exit_code, 0) << c.command.front() << outcome->start_error;
    EXPECT_TRUE(std::filesystem::exists(path("project/" + c.file))) << c.command.front();
    std::ifstream made(path("project/" + c.file));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), c.text);
  }
  // The first case also passed "$HOME" to touch; a file of that literal name proves that nothing
  // expanded it.
  EXPECT_TRUE(std::filesystem::exists(path("project/$HOME")));

  const struct {
    SiteCommand command;
    std::string error;
  } refused[] = {
      {{"no-such-tool", "x"}, "no-such-tool was not found"},
      {{"tools/missing"}, "tools/missing was not found"},
      {{}, "no program given"},
  };
  // Refusals take the same route as results: run() checks that even these arrive from the loop and
  // not from inside start.
  for (const auto& r : refused) {
    const auto outcome = run(path("no-node"), kSiteScriptTimeLimit, r.command);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->exit_code);
    EXPECT_EQ(outcome->start_error, r.error);
  }
}

TEST_F(ProcessSiteScriptTest, AScriptThatOutlivesTheLimitIsStopped) {
  // exec replaces the shell with sleep, so the process that gets the signal is the very one the
  // runner started, and SIGTERM shows as its end.
  write("bin/slow-node", "#!/bin/sh\necho started\nexec sleep 30\n", true);
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = run(path("bin/slow-node"), 300ms);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->timed_out);
  EXPECT_EQ(outcome->signal, SIGTERM);
  EXPECT_EQ(outcome->output, "started\n");
  // Nine seconds is far below the script's thirty, so the limit ended it and not the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 9s);
}

TEST_F(ProcessSiteScriptTest, TheLimitStopsTheWholeGroupAlthoughTheCommandItselfHasExited) {
  for (const SiteCommand& command : {kLeavesAChild, kLeavesAStubbornChild}) {
    // A file left by the previous command would make written_group return the old group's id.
    std::filesystem::remove(path("project/group"));
    // The shell exits at once, but its child keeps the output open, so the run lasts until the
    // limit at 500 ms. The stubborn child outlives SIGTERM and needs the SIGKILL due 300 ms later.
    const auto outcome = run(path("no-node"), 500ms, command, 300ms);
    ASSERT_TRUE(outcome) << command.back();
    EXPECT_TRUE(outcome->timed_out) << command.back();
    EXPECT_EQ(outcome->exit_code, 0) << "the command itself exited at once";
    EXPECT_EQ(outcome->output, "started\n");
    // A timeout takes precedence in the description, although the exit code is 0.
    EXPECT_TRUE(describe_outcome(*outcome).starts_with("Site script stopped after"))
        << describe_outcome(*outcome);
    const pid_t group = written_group();
    ASSERT_GT(group, 0);
    // The outcome may arrive a moment before the last process is gone, so the group is polled
    // instead of checked once.
    EXPECT_TRUE(spin_until([&] { return !group_runs(group); }, 5s)) << command.back();
  }
}

TEST_F(ProcessSiteScriptTest, CancellingOrDestroyingTheRunnerEndsTheGroupWithoutAReport) {
  enum class Ending { Cancel, DestroyRunner };
  for (const Ending ending : {Ending::Cancel, Ending::DestroyRunner}) {
    for (const SiteCommand& command : {kLeavesAChild, kLeavesAStubbornChild}) {
      const std::string label =
          (ending == Ending::Cancel ? "cancel: " : "destroy: ") + command.back();
      std::filesystem::remove(path("project/group"));
      // Held by pointer so that one of the endings can destroy it in the middle of a run.
      auto runner =
          std::make_unique<ProcessSiteScript>(path("no-node"), m_env, kSiteScriptTimeLimit, 300ms);
      bool reported = false;
      Cancel cancel =
          runner->start(path("project"), command, [&](SiteScriptOutcome) { reported = true; });
      // Waiting for the file makes sure the command is really running before it is ended;
      // otherwise the test could pass without stopping anything.
      const pid_t group = written_group();
      ASSERT_GT(group, 0) << label;
      ASSERT_TRUE(group_runs(group)) << label << ": the command leads a group of its own";

      if (ending == Ending::Cancel)
        cancel();
      else
        runner.reset();
      // The child would sleep for 300 seconds, so a group gone within five was ended by the
      // runner. For the stubborn child that takes SIGKILL, even when the runner has been
      // destroyed.
      EXPECT_TRUE(spin_until([&] { return !group_runs(group); }, 5s)) << label;
      // The run's last callbacks come, and report nothing.
      spin_until([] { return false; }, 100ms);
      EXPECT_FALSE(reported) << label;
    }
  }
}

TEST_F(MainContextTest, TheFolderWatcherSeesAFileAnotherProcessCreates) {
  std::filesystem::create_directories(path("watched"));
  GioFolderWatcher watcher;
  std::vector<std::string> changed;
  Cancel stop =
      watcher.watch({path("watched")}, [&](const std::string& p) { changed.push_back(p); });
  // std::system returns after touch has ended, so the file exists by now and just its notice is
  // awaited.
  ASSERT_EQ(std::system(("touch '" + path("watched/new.md") + "'").c_str()), 0);
  // The path is searched for and the list is not compared, since creating one file may be reported
  // more than once.
  EXPECT_TRUE(spin_until(
      [&] { return std::ranges::find(changed, path("watched/new.md")) != changed.end(); }, 1s));

  stop();
  // Cleared after stop(), so reports of the first file do not count against the second.
  changed.clear();
  ASSERT_EQ(std::system(("touch '" + path("watched/later.md") + "'").c_str()), 0);
  // The condition is never true, so this spends the full 200 ms giving a late report its chance.
  spin_until([] { return false; }, 200ms);
  EXPECT_TRUE(changed.empty()) << "nothing after the watch stopped";
}

// A cloned project names a command that would read the user's secrets. Nothing of it runs
// until the user answers "Run"; then it runs, with the rest of the environment but without
// the provider keys.
TEST_F(MainContextTest, AProjectsCommandRunsOnlyAfterTheUserSaysRun) {
  TestApp app;
  Environment env;
  // The extra variable is there to show that the provider key is taken out by name and the rest of
  // the environment passes through.
  env.variables = {{"PATH", "/usr/bin:/bin"},
                   {"DEEPSEEK_API_KEY", "sk-secret"},
                   {"QUILLMOOR_TEST_TOKEN", "kept"}};
  ProcessSiteScript runner(path("no-node"), env);
  app.site_script_runner = &runner;
  ProjectConfig config = default_project_config();
  // The redirection works because the project names sh itself; the runner adds no shell. The file
  // ran.txt is the evidence that the command ran.
  config.publish_command = {"sh", "-c", "env > ran.txt"};
  config.content_paths = ContentPaths{{{"fr", {"content/fr/queue", "content/fr/blog"}}}};
  app.write_file("quillmoor.yaml", project_config_yaml(config));
  // Two posts, because the test publishes twice and the first publish uses one up.
  for (const char* name : {"a", "b"})
    app.write_file(std::string("content/fr/queue/") + name + ".md", "---\ntitle: x\n---\n");
  app.open_project();
  const std::string marker = app.path("ran.txt");
  // Turning the GLib context does not by itself run the app's pending work, so each check first
  // lets the app go idle and then looks.
  const auto settle = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return spin_until(
        [&] {
          app.run_until_idle();
          return done();
        },
        limit);
  };

  app.click(".btn-publish", 0);
  ASSERT_TRUE(app.exists(".trust-dialog"));
  settle([] { return false; }, 300ms);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing runs while the question shows";

  app.click(".trust-dont-run");
  // The second publish comes after the refusal, and the answer still holds: the command stays
  // unrun and the notice says why.
  app.click(".btn-publish", 0);
  settle([] { return false; }, 300ms);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "nor after Don't run";
  // The publish's own notice says so, beside its Undo.
  EXPECT_TRUE(app.text(".notice-text").ends_with(". Site command not run: not trusted."))
      << app.text(".notice-text");

  // The notice's action brings the question back, so a refusal can be changed without another
  // publish.
  app.click(".notice-action", "Review");
  app.click(".trust-run");
  // The notice is awaited, not the file: the shell creates ran.txt before env has filled it.
  EXPECT_TRUE(settle([&] { return app.text(".notice-text") == "Site data updated."; }, 10s));
  // A missing file reads as empty text, which would pass the check for the key but fail the one
  // for the kept token.
  const std::string ran = read_file(marker).value_or("");
  EXPECT_EQ(ran.find("sk-secret"), std::string::npos);
  EXPECT_NE(ran.find("QUILLMOOR_TEST_TOKEN=kept"), std::string::npos) << ran;
}

}  // namespace
}  // namespace quillmoor::test
