// The log of a whole session at QUILLMOOR_LOG=debug: a project read, a post generated over
// real HTTP and written, a command run by the real runner; all of it on standard error.

#include "startup/logger.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "api/curl_transport.h"
#include "platform/process_site_script.h"
#include "support/fake_provider.h"
#include "support/post_files.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

// Each marker enters by its own way, the configuration, the form and the provider's answer, so
// finding one in the log tells which way leaked.
constexpr std::string_view kKey = "sk-never-logged-4711";
constexpr std::string_view kPrompt = "PROMPT-TEXT-NEVER-LOGGED";
constexpr std::string_view kReply = "REPLY-TEXT-NEVER-LOGGED";

// Runs `command` in `folder` with the real runner on a main context of its own.
void run_command(const std::string& folder, SiteCommand command) {
  // The inner block makes the runner end while its context is still the thread's default; only
  // then is the context popped and released.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    // With `/usr/bin` first in this PATH, `sh` is found as `/usr/bin/sh`, the path the expected
    // log lines name.
    ProcessSiteScript runner("node", Environment{{{"PATH", "/usr/bin:/bin"}}});
    std::optional<SiteScriptOutcome> outcome;
    runner.start(folder, std::move(command), [&](SiteScriptOutcome o) { outcome = std::move(o); });
    // Each iteration returns at once when nothing is ready, so the limit of ten seconds holds even
    // if the command never reports.
    EXPECT_TRUE(run_until([&] { g_main_context_iteration(context, FALSE); },
                          [&] { return outcome.has_value(); }, 10s, [] {}));
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

TEST(Logger, AtDebugTheLogSaysWhatTheProgramDoesOnStandardErrorAndNeverTheKeyOrTheTexts) {
  // Otherwise a write to a connection or pipe whose reader has gone would kill the whole test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // The level and both captures are set up before `install_logger`, so that the session is logged
  // at debug from its first line.
  ASSERT_EQ(::setenv("QUILLMOOR_LOG", "debug", 1), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  install_logger();

  FakeProvider provider(Provider::DeepSeek);
  TestApp app;
  // The provider's settings and the real transport must be in place before `app.start()`.
  provider.serve(app.environment);
  auto curl = CurlTransport::create(app, {});
  ASSERT_TRUE(curl);
  app.transport = *curl;
  app.write_file("quillmoor.yaml",
                 "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\n"
                 "default_tags: []\nsystem_prompt: You write.\nsocial_enabled: false\n");
  // This post and the LinkedIn one below are the "1 blog and 1 LinkedIn posts" of the first
  // expected line.
  app.write_file("content/fr/queue/old.md", post_text({.title = "Old"}));
  app.write_file("content/fr/linkedin/queue/2025-01-01-a.md",
                 linkedin_file("A", "2025-01-01", "x"));
  app.store_config({.project_path = app.project(),
                    .provider = Provider::DeepSeek,
                    .api_key = std::string(kKey)});
  app.start();
  app.input(".form input", "Nouveau");
  app.input(".form textarea", kPrompt);
  app.click(".btn-generate");
  provider.answer_text(kReply);
  // The list holds the old post at first; a second item shows that the answer came back and became
  // a post.
  EXPECT_TRUE(pump_until(
      app, [&] { return app.count(".post-item") == 2; }, 30s));
  // The shell takes the word after `exit 3` as its `$0` and ignores it, so the terminal sequence
  // reaches the log without changing the exit status.
  run_command(app.project(), {"sh", "-c", "exit 3", "\x1b]0;title\a"});

  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "") << "the log is not on standard output";

  const std::string project = app.project();
  // Regular expressions, so four backslashes in the source match one in the log: the escape
  // character must appear as the text `\x1b`.
  const std::string expected[] = {
      "Read the project " + project + " in [0-9]+ ms: 1 blog and 1 LinkedIn posts",
      "POST http://127\\.0\\.0\\.1:[0-9]+/chat/completions: 200 in [0-9]+ ms, [0-9]+ bytes",
      "Created " + project + "/content/fr/queue/nouveau\\.md \\([0-9]+ bytes\\)",
      "Running /usr/bin/sh -c exit 3 \\\\x1b\\]0;title\\\\x07 in " + project +
          " \\(process [0-9]+\\)",
      "/usr/bin/sh -c exit 3 .* ended with exit status 3 in [0-9]+ ms",
  };
  // Each line is searched in the whole log, so their order is not checked.
  for (const std::string& line : expected) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_search(err, std::regex("\\[debug\\] " + line))) << err;
  }
  for (const std::string_view secret : {kKey, kPrompt, kReply}) {
    SCOPED_TRACE(std::string(secret));
    EXPECT_EQ(err.find(secret), std::string::npos);
  }
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << "no control character reaches the terminal";
}

}  // namespace
}  // namespace quillmoor::test
