// Parts of the window host that need no display.

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/crash_limit.h"
#include "platform/folder_dialog.h"
#include "platform/main_loop_queue.h"
#include "platform/navigation.h"
#include "platform/page_files.h"
#include "platform/quit_signals.h"
#include "support/run_until.h"

namespace quillmoor::test {
// Declared outside the unnamed namespace, since inside it the name would be local to this source
// and could not link to a definition elsewhere.
std::span<const quillmoor::EmbeddedFile> embed_fixture_files();

namespace {

TEST(EmbeddedFiles, HoldEveryFileByteForByteUnderItsRelativePathOrGivenName) {
  // Both sides become maps from path to bytes, so one comparison catches a missing file, an extra
  // one, a wrong name and a changed byte.
  std::map<std::string, std::string> expected;
  for (const char* name : {"all_bytes.bin", "empty.txt", "sub/nested.txt"}) {
    // Binary mode and the iterator pair below take the bytes as they are, including zeros and line
    // ends.
    std::ifstream in(std::string(EMBED_FIXTURE_DIR "/") + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    expected[name].assign(std::istreambuf_iterator<char>(in), {});
  }
  // This file is embedded a second time under a name of its own choosing, so the same content is
  // expected at both paths.
  expected["vendor/renamed.txt"] = expected["sub/nested.txt"];
  std::map<std::string, std::string> embedded;
  for (const auto& file : embed_fixture_files()) embedded[std::string(file.path)] = file.content;
  EXPECT_EQ(embedded, expected);
  // The size is also checked against a fixed number, so a fixture cut short on disk and embedded
  // just as short would still fail.
  EXPECT_EQ(embedded["all_bytes.bin"].size(), 512u);
}

TEST(PageFiles, ContentTypeFollowsTheExtension) {
  // The last extension decides, so "archive.tar.gz" is judged by "gz". The final three rows have
  // no extension at all: no dot, a dot that begins the name, and a dot that belongs to the folder.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"runtime.js", "text/javascript; charset=utf-8"},
      {"/deep/theme.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"photo.jpeg", "image/jpeg"},
      {"data.json", "application/json"},
      {"archive.tar.gz", "application/octet-stream"},
      {"html", "application/octet-stream"},
      {".js", "application/octet-stream"},
      {"dir.js/readme", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PageFiles, OnlyFilesOfTheAppOriginAreFound) {
  const PageFiles files{{"index.html", "<p>"}, {"runtime.js", "js"}, {"img/a.png", "png"}};
  // A query or fragment is cut off before the lookup. An empty path does not fall back to
  // index.html, and ".." is not resolved, so both find nothing; another host or scheme fails even
  // when the file name matches.
  const std::pair<const char*, const char*> cases[] = {
      {"app://main/index.html", "<p>"},
      {"app://main/runtime.js?v=2", "js"},
      {"app://main/index.html#top", "<p>"},
      {"app://main/img/a.png", "png"},
      {"app://main/", nullptr},
      {"app://main/other.html", nullptr},
      {"app://other/index.html", nullptr},
      {"https://main/index.html", nullptr},
      {"app://main/../index.html", nullptr},
  };
  for (const auto& [uri, content] : cases) {
    // The result points to the content, or is null when there is none, so the pointer is tested
    // before it is read.
    const std::string* found = find_page_file(files, uri);
    if (content)
      EXPECT_TRUE(found && *found == content) << uri;
    else
      EXPECT_EQ(found, nullptr) << uri;
  }
}

TEST(PageFiles, ReadyMessageIsRecognisedByItsType) {
  EXPECT_TRUE(is_ready_message(R"({"type":"ready"})"));
  EXPECT_TRUE(is_ready_message(R"({ "page": "/index.html", "type" : "ready" })"));
  // The type has to be the string "ready" in an object. An array, a bare word, an unclosed object
  // and empty text must give false and not throw.
  for (const char* other :
       {R"({"type":"painted"})", R"({"type":"event","node":1})", R"({"type":["ready"]})",
        R"(["ready"])", "ready", R"({"type":"ready")", ""}) {
    EXPECT_FALSE(is_ready_message(other)) << other;
  }
}

TEST(Navigation, OnlyTheAppLoadsItsPageAndClickedWebLinksOpenOutside) {
  using enum NavigationDecision;
  struct Case {
    const char* uri;
    NavigationCause cause;
    NavigationDecision expected;
  };
  // The same address can get different answers, because the cause counts too. The page with a
  // fragment loads even from a click, since that just moves within the page, while the bare
  // address loads for the app alone. Web and mail links need a click, whatever the case of their
  // scheme; "httpx" shows that the scheme is compared whole and not by its beginning.
  const Case cases[] = {
      {"app://main/index.html", NavigationCause::AppLoad, Load},
      {"app://main/index.html#footnote-1", NavigationCause::LinkClick, Load},
      {"app://main/index.html#top", NavigationCause::Other, Load},
      // The page's content cannot reload the page: neither a refresh tag nor a link.
      {"app://main/index.html", NavigationCause::Other, Ignore},
      {"app://main/index.html", NavigationCause::LinkClick, Ignore},
      {"app://main/other.html", NavigationCause::AppLoad, Ignore},
      {"app://main/other.html", NavigationCause::LinkClick, Ignore},
      {"app://main/index.html?x=1", NavigationCause::LinkClick, Ignore},
      {"app://main/", NavigationCause::Other, Ignore},
      {"https://example.com/post", NavigationCause::LinkClick, OpenExternally},
      {"http://example.com/", NavigationCause::LinkClick, OpenExternally},
      {"HTTPS://EXAMPLE.COM/", NavigationCause::LinkClick, OpenExternally},
      {"mailto:someone@example.com", NavigationCause::LinkClick, OpenExternally},
      {"https://example.com/", NavigationCause::Other, Ignore},
      {"file:///etc/passwd", NavigationCause::LinkClick, Ignore},
      {"javascript:alert(1)", NavigationCause::LinkClick, Ignore},
      {"httpx://example.com/", NavigationCause::LinkClick, Ignore},
      {"about:blank", NavigationCause::Other, Ignore},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.uri, c.cause), c.expected) << c.uri;
}

TEST(Navigation, AMailLinkOpensWithOnlyItsAddressSubjectAndBody) {
  // In the fourth row four fields go in, and subject and body come out in their order, joined
  // again by "&". When no field is left the "?" goes as well. Names match in any case but keep
  // their spelling, must match whole, so "subjects" is dropped, and may lack a value. A fragment
  // is cut. An address that is not a mail link passes unchanged.
  const struct {
    const char* uri;
    const char* opened;
  } rows[] = {
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"mailto:a@example.com?subject=Hi&body=Text", "mailto:a@example.com?subject=Hi&body=Text"},
      {"mailto:a@example.com?attach=/home/u/.ssh/id_rsa", "mailto:a@example.com"},
      {"mailto:a@example.com?attach=%2Fetc%2Fpasswd&subject=Hi&Attachment=x&body=B",
       "mailto:a@example.com?subject=Hi&body=B"},
      {"MAILTO:a@example.com?cc=b@example.com&SUBJECT=Hi", "MAILTO:a@example.com?SUBJECT=Hi"},
      {"mailto:a@example.com?subjects=x&bodyx=y&subject", "mailto:a@example.com?subject"},
      {"mailto:a@example.com?body=x#attach=y", "mailto:a@example.com?body=x"},
      {"https://example.com/?attach=x", "https://example.com/?attach=x"},
  };
  for (const auto& row : rows) EXPECT_EQ(external_uri(row.uri), row.opened) << row.uri;
}

TEST(CrashLimit, ReloadsAFewTimesAMinuteThenOnceWithoutTheSelectionThenStops) {
  using enum CrashLimit::Action;
  struct Case {
    const char* name;
    std::vector<std::pair<int, CrashLimit::Action>> crashes;  // seconds from the start
  };
  // Three crashes within a minute reload; a fourth also clears, and one soon after that stops. A
  // crash exactly 60 seconds old no longer counts: at 60 the crashes at 30 and 40 remain, so it
  // reloads, and at 61 there are three earlier ones, so it clears. The clearing ages likewise:
  // after one at 3, a crash at 62 still stops, while one at 63 starts afresh.
  const Case cases[] = {
      {"a crash loop",
       {{0, Reload}, {1, Reload}, {2, Reload}, {3, ClearAndReload}, {4, Stop}, {62, Stop}}},
      {"a crash long after clearing starts afresh",
       {{0, Reload},
        {1, Reload},
        {2, Reload},
        {3, ClearAndReload},
        {63, Reload},
        {64, Reload},
        {65, Reload},
        {66, ClearAndReload}}},
      {"crashes spread over more than a minute",
       {{0, Reload}, {25, Reload}, {50, Reload}, {75, Reload}, {100, Reload}, {125, Reload}}},
      {"the fourth crash exactly a minute after the first",
       {{0, Reload}, {30, Reload}, {40, Reload}, {60, Reload}, {61, ClearAndReload}}},
  };
  for (const auto& c : cases) {
    CrashLimit::TimePoint now{};
    // The limit reads the time through this reference, so the test covers minutes without waiting.
    // Each case has a limit of its own and carries no crashes over.
    CrashLimit limit([&now] { return now; });
    for (const auto& [second, expected] : c.crashes) {
      // Times count from the start of the case, not from the previous crash.
      now = CrashLimit::TimePoint{} + std::chrono::seconds(second);
      EXPECT_EQ(limit.on_crash(), expected) << c.name << ", at " << second << " s";
    }
  }
}

TEST(CommandLine, AcceptsAutomationHelpAndVersionOnceEach) {
  // The flags default to false, so a row names just those it expects to be set. For a rejected row
  // they are not looked at.
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool automation = false;
    bool help = false;
    bool version = false;
  };
  // "--help" and "-h" are one option, so giving both counts as a repeat and is refused. An unknown
  // word, a near miss such as "--versions" and an empty argument are refused too.
  const Case cases[] = {
      {{"quillmoor"}, true},
      {{"quillmoor", "--automation"}, true, true},
      {{"quillmoor", "--automation", "--automation"}, false},
      {{"quillmoor", "--help"}, true, false, true},
      {{"quillmoor", "-h"}, true, false, true},
      {{"quillmoor", "--version"}, true, false, false, true},
      {{"quillmoor", "--help", "-h"}, false},
      {{"quillmoor", "--automation", "extra"}, false},
      {{"quillmoor", "--versions"}, false},
      {{"quillmoor", "-v"}, false},
      {{"quillmoor", ""}, false},
  };
  for (const auto& c : cases) {
    // The vector has no null pointer after its last argument, unlike a real argv, so the parser
    // has to go by the count.
    const auto parsed = parse_command_line(static_cast<int>(c.args.size()), c.args.data());
    ASSERT_EQ(parsed.has_value(), c.ok) << c.args.back();
    if (parsed) {
      EXPECT_EQ(parsed->automation, c.automation) << c.args.back();
      EXPECT_EQ(parsed->help, c.help) << c.args.back();
      EXPECT_EQ(parsed->version, c.version) << c.args.back();
    }
  }
  // The usage line shows the last part of the path the program was started by.
  EXPECT_EQ(usage_line("/usr/local/bin/quillmoor"),
            "usage: quillmoor [--automation] [--help] [--version]");
  EXPECT_EQ(usage_line("host_demo"), "usage: host_demo [--automation] [--help] [--version]");
}

TEST(CommandLine, HelpNamesEveryOptionTheSettingsFileAndTheEnvironment) {
  const std::string help = help_text("/usr/bin/quillmoor");
  // The help starts with the usage line for the short name, although the full path was passed in.
  EXPECT_TRUE(help.starts_with(usage_line("quillmoor") + "\n"));
  for (const char* word : {"--help", "--version", "--automation", "quillmoor/config.json",
                           "DEEPSEEK_API_KEY", "ANTHROPIC_API_KEY", "QUILLMOOR_LOG"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  EXPECT_TRUE(version_text().starts_with("quillmoor ")) << version_text();
}

TEST(FolderDialog, FileNamesBecomeUtf8WithBrokenBytesReplaced) {
  // Valid UTF-8, with or without accents, comes back unchanged. The byte FF can never occur in
  // UTF-8 and becomes the replacement character, EF BF BD. The literals below are split because
  // "b" is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(filename_to_utf8("/home/me/blog"), "/home/me/blog");
  EXPECT_EQ(filename_to_utf8("/home/me/carrière"), "/home/me/carrière");
  EXPECT_EQ(filename_to_utf8("/tmp/a\xff"
                             "b"),
            "/tmp/a\xEF\xBF\xBD"
            "b");
}

// Runs the default main context until `done` or until a generous deadline.
bool spin_until(const std::function<bool()>& done) {
  // A null context means the global default one, which these tests use instead of a context of
  // their own. The iteration does not block, so the deadline is still noticed when nothing is
  // ready.
  return run_until([] { g_main_context_iteration(nullptr, FALSE); }, done, std::chrono::seconds(10),
                   [] { std::this_thread::yield(); });
}

TEST(MainLoopQueue, RunsWorkFromOtherThreadsInOrderOnTheLoopThread) {
  auto queue = MainLoopQueue::create();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  const auto loop_thread = std::this_thread::get_id();
  // One list for each posting thread. The lists need no lock, because the posted work is meant to
  // run on the loop thread alone.
  std::vector<std::vector<int>> seen(kThreads);
  // Atomic, because work that did run on a wrong thread would write it from there.
  std::atomic<bool> off_thread{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // t and i are copied, as the work runs long after the posting loop has moved on; the rest
        // is captured by reference and outlives the wait below.
        queue->post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) off_thread = true;
          seen[t].push_back(i);
        });
      }
    });
  }
  // Joined before the loop turns at all, so all 2000 items are waiting by then. A post that waited
  // for its work to run would hang here.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(spin_until([&] {
    for (const auto& s : seen)
      if (s.size() != kPerThread) return false;
    return true;
  }));
  EXPECT_FALSE(off_thread);
  // Order is promised within one thread's posts. How the four threads interleave is left open, so
  // each list is checked alone.
  for (const auto& s : seen) EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

TEST(MainLoopQueue, NeverRunsInsidePostAndDropsWorkOnceClosed) {
  auto queue = MainLoopQueue::create();
  int ran = 0;
  // The inner post happens while the queue is running work. The count is still 1 right after it,
  // so the inner work waits for its turn instead of running nested.
  queue->post([&] {
    ++ran;
    queue->post([&] { ++ran; });
    EXPECT_EQ(ran, 1);
  });
  // The loop has not turned yet, so a count above 0 would mean that post ran the work itself.
  EXPECT_EQ(ran, 0);
  ASSERT_TRUE(spin_until([&] { return ran == 2; }));

  // This item is accepted before the close but has not run. Closing must drop it, just as it drops
  // the one posted afterwards.
  queue->post([&] { ++ran; });
  queue->close();
  queue->post([&] { ++ran; });
  int marker = 0;
  // Waiting for something not to happen needs an end. Work on a second queue, posted later to the
  // same context, shows that the loop has turned since, and the drain below runs whatever else is
  // ready.
  auto other = MainLoopQueue::create();
  other->post([&] { marker = 1; });
  ASSERT_TRUE(spin_until([&] { return marker == 1; }));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, 2);
}

// What the process does on `signal` now: SIG_DFL, SIG_IGN or a handler.
void (*disposition(int signal))(int) {
  // Passing no new action makes sigaction report the current one without changing it.
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

// Sets `signal` to `handler` for the test, and back to what it was afterwards.
class SignalSetting {
 public:
  SignalSetting(int signal, void (*handler)(int)) : m_signal(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    // The mask must be set up before use; empty means that no further signals are blocked while
    // the handler runs.
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &m_old);
  }
  ~SignalSetting() { ::sigaction(m_signal, &m_old, nullptr); }
  // A copy would put the old action back a second time, perhaps over a later setting.
  SignalSetting(const SignalSetting&) = delete;
  SignalSetting& operator=(const SignalSetting&) = delete;

 private:
  int m_signal;
  // The whole old action is kept, so its flags and mask return along with the handler.
  struct sigaction m_old {};
};

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals go to this very process: a signal QuitSignals failed to take would end the
// test run.
TEST(QuitSignals, EachSignalQuitsOnceThenAllThreeAreLeftToTheirDefault) {
  for (const int signal : kQuitSignals) {
    SCOPED_TRACE(signal);
    // Whoever started the tests may have had a signal ignored, so all three begin from a known
    // default. They are declared before QuitSignals and therefore restored after it is gone.
    const SignalSetting sigint(SIGINT, SIG_DFL), sigterm(SIGTERM, SIG_DFL), sighup(SIGHUP, SIG_DFL);
    int quits = 0;
    QuitSignals signals([&] { ++quits; });
    // Zero stands for no signal received so far.
    EXPECT_EQ(signals.received(), 0);
    ASSERT_EQ(::raise(signal), 0);
    ASSERT_TRUE(spin_until([&] { return quits > 0; }));
    EXPECT_EQ(signals.received(), signal);
    // The wait stops at the first call, so a few more turns give a second, unwanted one the chance
    // to show.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(quits, 1);
    // So a second signal ends a program whose quitting hangs.
    for (const int other : kQuitSignals) EXPECT_EQ(disposition(other), SIG_DFL) << other;
  }
}

TEST(QuitSignals, ASignalIgnoredAtStartStaysIgnored) {
  // SIGHUP is ignored, as it is for a program started under nohup, and QuitSignals must respect
  // that.
  const SignalSetting sigint(SIGINT, SIG_DFL), sigterm(SIGTERM, SIG_DFL), sighup(SIGHUP, SIG_IGN);
  int quits = 0;
  {
    QuitSignals signals([&] { ++quits; });
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
    ASSERT_EQ(::raise(SIGHUP), 0);
    // SIGHUP was raised first, so a received signal of SIGTERM shows that the ignored one was not
    // recorded.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(spin_until([&] { return quits > 0; }));
    EXPECT_EQ(signals.received(), SIGTERM);
  }
  // Checked after the inner block has destroyed QuitSignals: its clean-up must not turn the
  // ignored signal back to the default, which would end the program at a hangup.
  EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
  EXPECT_EQ(disposition(SIGINT), SIG_DFL);
}

}  // namespace
}  // namespace quillmoor::test
