// The real window under Xvfb: page loading, the bridge both ways, script evaluation,
// the security policy, navigation, crash recovery, the folder chooser and the window's
// size. One window serves every test; each waits, with a deadline, for what it checks.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash_limit.h"
#include "platform/gtk_host.h"

namespace quillmoor::test {
// Opens one real GtkHost window on a test page and checks it from both sides. What the page posts
// is collected in `messages` and `raw_messages`, and the host reaches the page through
// send_to_page, run_script and eval_bool. Answers arrive through the GTK main loop, so wait_until
// iterates that loop under a deadline. The window and the lists outlive each test, which is why
// counts are taken before an action and compared after it, and why the crash loop test has to come
// last.
std::span<const quillmoor::EmbeddedFile> test_page_files();

namespace {

using nlohmann::json;

// Iterates the main loop until `done` holds or the deadline passes. A periodic source
// wakes the loop so the deadline is checked even when nothing else happens.
bool wait_until(const std::function<bool()>& done, int seconds = 20) {
  // In microseconds, so 20 s is 20,000,000, on a clock that changes to the system time do not
  // move.
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  // Without this, each wait would leave one more timer firing in the main loop.
  g_source_remove(tick);
  // Asked again because the last iteration may have met the condition just as the deadline passed.
  return done();
}

// Hidden windows are skipped, so a dialog counts as closed once it is no longer visible. The
// result is null when nothing matches, and the caller does not own it.
GtkWindow* toplevel_titled(const char* title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        g_strcmp0(gtk_window_get_title(window), title) == 0)
      found = window;
  }
  // Frees the list but not the windows in it, which belong to GTK.
  g_list_free(windows);
  return found;
}

// All state is static because a single window serves the suite. A test that changes the size or
// the page's content leaves that behind for the next one.
class HostCheck : public ::testing::Test {
 protected:
  // The message handler is set before the loop is first run here, so the page's first "ready"
  // cannot slip past it.
  static void SetUpTestSuite() {
    HostOptions options;
    options.page_files = to_page_files(test_page_files());
    // Links meant for outside are recorded instead of opened, so a test can read where they would
    // have gone.
    options.open_external = [](const std::string& uri) { opened.push_back(uri); };
    auto created = GtkHost::create(options);
    ASSERT_TRUE(created) << created.error().cause;
    host = std::move(*created);
    host->on_page_message = [](std::string_view text) {
      raw_messages.emplace_back(text);
      // With exceptions off, text that is not JSON becomes a discarded value. The raw copy keeps
      // what was really sent.
      messages.push_back(json::parse(text, nullptr, false));
    };
    // Asked before the page exists: must wait for it rather than run in a blank page.
    host->eval_bool("return document.getElementById('text') !== null;",
                    [](std::optional<bool> result) { early_eval = result; });
    ASSERT_TRUE(wait_until([] { return count("ready") == 1; }));
  }

  static void TearDownTestSuite() {
    // The host goes first, since its message handler writes to the list cleared next.
    host.reset();
    messages.clear();
  }

  static int count(const std::string& type) {
    int n = 0;
    // Each comparison adds 0 or 1. The is_object check comes first because value() throws on
    // anything but an object.
    for (const auto& m : messages) n += m.is_object() && m.value("type", "") == type;
    return n;
  }

  static json last(const std::string& type) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->is_object() && it->value("type", "") == type) return *it;
    // A null value, on which value() throws, so callers first make sure that such a message has
    // come.
    return {};
  }

  // The outer optional says whether an answer has come, the inner one what it was. Without an
  // answer in time the test is marked as failed and gets nothing.
  static std::optional<bool> eval(const std::string& body) {
    std::optional<std::optional<bool>> result;
    host->eval_bool(body, [&](std::optional<bool> r) { result = r; });
    if (!wait_until([&] { return result.has_value(); })) {
      ADD_FAILURE() << "no result for: " << body;
      return std::nullopt;
    }
    return *result;
  }

  // Takes a JavaScript expression, not a body, and evaluates it again until it is true. Useful
  // where the page learns of a change some time after the host made it.
  static bool eventually(const std::string& condition) {
    return wait_until([&] { return eval("return " + condition + ";") == true; });
  }

  static void apply(const json& batch) { host->send_to_page(batch.dump()); }

  static inline std::unique_ptr<GtkHost> host;
  static inline std::vector<json> messages;
  static inline std::vector<std::string> raw_messages;
  static inline std::vector<std::string> opened;
  static inline std::optional<std::optional<bool>> early_eval;
};

TEST_F(HostCheck, PageArrivesAsUtf8AndAnEarlyEvaluationWaitsForIt) {
  const auto ready = last("ready");
  // Characters of two and three bytes in UTF-8, which would arrive garbled if the page were read
  // in another encoding.
  EXPECT_EQ(ready.value("page", ""), "/index.html");
  EXPECT_EQ(ready.value("text", ""), "é ✓ 日本");
  ASSERT_TRUE(wait_until([] { return early_eval.has_value(); }));
  // A blank page has no such element and would have answered false.
  EXPECT_EQ(*early_eval, true);
}

TEST_F(HostCheck, WindowOpensAt1280x800AndShrinksNoFurtherThan900x600) {
  GtkWindow* window = toplevel_titled("Quillmoor");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(eventually("innerWidth === 1280 && innerHeight === 800"));
  // Below the minimum in both directions, so both sides have to stop, at 900 and at 600.
  gtk_window_resize(window, 500, 400);
  EXPECT_TRUE(eventually("innerWidth === 900 && innerHeight === 600"));
  // The later tests use the same window, so its opening size is put back.
  gtk_window_resize(window, 1280, 800);
  EXPECT_TRUE(eventually("innerWidth === 1280 && innerHeight === 800"));
}

TEST_F(HostCheck, BatchesReachApplyUnchanged) {
  // Texts that could end a string or a script early, or be changed on the way, if a batch were
  // pasted into code without escaping. The empty text must arrive as well.
  const std::string texts[] = {
      "plain",
      "quotes \" ' ` and backslashes \\ \\\\ and ${template}",
      "</script><script>alert(1)</script>",
      "lines\nand\ttabs\r\n and U+2028 \u2028 U+2029 \u2029",
      "accents é à ç, emoji 🎉, CJK 日本語",
      "",
  };
  for (const auto& text : texts) {
    const json batch = {{"text", {{"out", text}}}, {"echo", true}};
    const int before = count("applied");
    apply(batch);
    ASSERT_TRUE(wait_until([&] { return count("applied") == before + 1; })) << text;
    // The page echoes the batch it received, and this must match what was sent byte for byte. The
    // next check looks at the text that ended up in the element.
    EXPECT_EQ(last("applied").value("batch", ""), batch.dump());
    EXPECT_EQ(
        eval("return document.getElementById('out').textContent === " + json(text).dump() + ";"),
        true);
  }
}

TEST_F(HostCheck, EvalBoolDeliversOnlyBooleans) {
  // Only a real boolean counts: 42 and 'true' are not converted, and a thrown error, a syntax
  // error or an empty body gives nothing. A promise is awaited. The scheme case ends in "|| true",
  // so it does not depend on the desktop's theme.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"return true;", true},
      {"return 1 > 2;", false},
      {"return await new Promise(resolve => setTimeout(() => resolve(true), 10));", true},
      {"return window.matchMedia('(prefers-color-scheme: light)').matches === true || true;", true},
      {"return 42;", std::nullopt},
      {"return 'true';", std::nullopt},
      {"return null;", std::nullopt},
      {"throw new Error('refused');", std::nullopt},
      {"return (;", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(eval(body), expected) << body;
}

TEST_F(HostCheck, CancelledEvaluationNeverReportsBack) {
  bool called = false;
  // The promise takes 20 ms, so the cancel arrives while the answer is still pending.
  const Cancel cancel =
      host->eval_bool("return await new Promise(r => setTimeout(() => r(true), 20));",
                      [&](std::optional<bool>) { called = true; });
  cancel();
  // The page runs timers in order: once this later one has fired, so has the first.
  EXPECT_EQ(eval("return await new Promise(r => setTimeout(() => r(true), 200));"), true);
  EXPECT_FALSE(called);
  cancel();  // a second cancel does nothing
}

TEST_F(HostCheck, CopiedTextReachesTheClipboardExactly) {
  // The third text mixes CRLF, a lone CR and LF, which a reading that normalises line ends would
  // alter.
  const std::string texts[] = {
      "plain, é ✓ 日本 🎉",
      "quotes \" ' ` and backslashes \\ and ${template}",
      "crlf\r\nlines\rand\ttabs\n",
      "</script><script>alert(1)</script>",
  };
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  for (const auto& text : texts) {
    host->copy_text(text);
    // The raw bytes, as a program that pastes them gets them: GTK's text reading would
    // turn each CR into LF on the way.
    std::optional<std::string> read;
    // The callback writes through the pointer to `read`, which stays in scope during the wait
    // below.
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern_static_string("UTF8_STRING"),
        [](GtkClipboard*, GtkSelectionData* got, gpointer data) {
          const guchar* bytes = gtk_selection_data_get_data(got);
          // The length is negative when the read failed. That still sets an empty string, so the
          // test fails on the comparison and not by running out of time.
          const gint length = gtk_selection_data_get_length(got);
          *static_cast<std::optional<std::string>*>(data) =
              bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes),
                                                static_cast<std::size_t>(length))
                                  : std::string();
        },
        &read);
    ASSERT_TRUE(wait_until([&] { return read.has_value(); })) << text;
    EXPECT_EQ(*read, text);
  }
}

TEST_F(HostCheck, PreferredColourSchemeIsAnsweredAndCanBeCancelled) {
  std::optional<std::optional<bool>> answer;
  host->prefers_light_scheme([&](std::optional<bool> light) { answer = light; });
  ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
  // Compared with the page's own answer, because the theme of the desktop is not known here.
  EXPECT_EQ(*answer, eval("return window.matchMedia('(prefers-color-scheme: light)').matches;"));
  // Needed beside the comparison above, which would also hold if both answers were empty.
  EXPECT_TRUE(answer->has_value());

  bool called = false;
  const Cancel cancel = host->prefers_light_scheme([&](std::optional<bool>) { called = true; });
  cancel();
  // The round trip of 50 ms gives a cancelled answer time to arrive.
  EXPECT_EQ(eval("return await new Promise(r => setTimeout(() => r(true), 50));"), true);
  EXPECT_FALSE(called);
}

TEST_F(HostCheck, RunScriptRunsInThePage) {
  host->run_script("document.getElementById('out').textContent = 'from run_script';");
  // run_script gives no result, so this later evaluation shows both that it ran and that it ran
  // first.
  EXPECT_EQ(eval("return document.getElementById('out').textContent === 'from run_script';"), true);
}

TEST_F(HostCheck, PostedWorkRunsLaterOnTheUiThread) {
  const auto ui_thread = std::this_thread::get_id();
  std::vector<std::thread::id> ran_on;
  host->post([&] { ran_on.push_back(std::this_thread::get_id()); });
  // Even when called on the UI thread, post must queue the work and not run it at once.
  EXPECT_TRUE(ran_on.empty());
  // Joined right away, since the thread just hands over its work. Both entries are added on the UI
  // thread, so the vector needs no lock.
  std::thread([&] { host->post([&] { ran_on.push_back(std::this_thread::get_id()); }); }).join();
  ASSERT_TRUE(wait_until([&] { return ran_on.size() == 2; }));
  EXPECT_EQ(ran_on[0], ui_thread);
  EXPECT_EQ(ran_on[1], ui_thread);
}

TEST_F(HostCheck, HtmlInThePageCannotRunScript) {
  const int blocked_before = count("blocked");
  // If it ran, the bridge would deliver "escaped". That is not JSON, so it is looked for in the
  // raw messages.
  const std::string reach_bridge = "window.webkit.messageHandlers.quillmoor.postMessage('escaped')";
  apply({{"html",
          {{"html", "<img id='bad' src='missing.png' onerror=\"" + reach_bridge +
                        "\"><svg><animate onbegin=\"" + reach_bridge +
                        "\" attributeName='x' dur='1s'/></svg>"}}}});
  // Proves that the image really failed, so its onerror attribute had its chance to run.
  ASSERT_TRUE(wait_until([] { return count("image-failed") == 1; }));
  ASSERT_TRUE(wait_until([&] { return count("blocked") > blocked_before; }));
  EXPECT_EQ(last("blocked").value("directive", ""), "script-src-attr");

  // Counted again, so blocks caused by the HTML above cannot pass for the block of the link.
  const int blocked_after_html = count("blocked");
  host->run_script("document.getElementById('script-link').click();");
  ASSERT_TRUE(wait_until([&] { return count("blocked") > blocked_after_html; }));
  // A round trip through the page, so that anything the link had posted would have been received
  // before the check below.
  EXPECT_EQ(eval("return true;"), true);
  for (const auto& raw : raw_messages) EXPECT_NE(raw, "escaped");
}

TEST_F(HostCheck, LinksNeverReplaceThePage) {
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(toplevel_titled("Quillmoor"))));
  const int ready_before = count("ready");
  // Emptied because the list is shared and the checks below use exact positions.
  opened.clear();
  // A variable on the page's window is lost when the page is replaced, so finding it later shows
  // that the page stayed.
  host->run_script("window.marker = 7;");
  // One click at a time: a second navigation would cancel a first that is still pending.
  host->run_script("document.getElementById('external').click();");
  ASSERT_TRUE(wait_until([] { return opened.size() == 1; }));
  host->run_script("document.getElementById('mail').click();");
  ASSERT_TRUE(wait_until([] { return opened.size() == 2; }));
  EXPECT_EQ(opened[0], "https://example.invalid/post");
  EXPECT_EQ(opened[1], "mailto:someone@example.invalid");

  host->run_script("document.getElementById('relative').click();");
  // The page asks for its navigation before it answers the first evaluation, and would
  // report a started load before it answers the second: after both, the view knows.
  EXPECT_EQ(eval("return true;"), true);
  EXPECT_EQ(eval("return location.href === 'app://main/index.html' && window.marker === 7;"), true);
  EXPECT_STREQ(webkit_web_view_get_uri(view), "app://main/index.html");
  // Together with the address and the ready count, this rules out a load that has begun but not
  // yet finished.
  EXPECT_FALSE(webkit_web_view_is_loading(view));
  EXPECT_EQ(count("ready"), ready_before);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(HostCheck, ContentCannotReloadThePage) {
  const int ready_before = count("ready");
  host->run_script("window.marker = 8;");
  // A refresh tag as a post could carry it, then a link to the page itself.
  host->run_script(
      "const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0';"
      "document.head.append(m);");
  // The relative address resolves to the page already shown, so following it would be a plain
  // reload.
  host->run_script(
      "const a = document.createElement('a'); a.href = 'index.html'; document.body.append(a);"
      "a.click();");
  // A refresh that went through would have replaced the page within this time.
  EXPECT_FALSE(wait_until([&] { return count("ready") > ready_before; }, 2));
  // The address would be the same after a reload, so it is the marker that tells the two apart.
  EXPECT_EQ(eval("return location.href === 'app://main/index.html' && window.marker === 8;"), true);
}

TEST_F(HostCheck, PageLoadsAgainAfterItsProcessDies) {
  GtkWindow* window = toplevel_titled("Quillmoor");
  ASSERT_NE(window, nullptr);
  const int ready_before = count("ready");
  // This ends the process that runs the page. The window and the view belong to the test's own
  // process and stay usable.
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))));
  // Sent into the dying page: dropped, as the runtime sends everything again on ready.
  apply({{"text", {{"out", "lost"}}}, {"echo", true}});
  ASSERT_TRUE(wait_until([&] { return count("ready") == ready_before + 1; }));
  // Counted after the new "ready", so the wait below is for an answer from the page that has just
  // loaded.
  const int applied_before = count("applied");
  apply({{"text", {{"out", "after reload"}}}, {"echo", true}});
  ASSERT_TRUE(wait_until([&] { return count("applied") == applied_before + 1; }));
  EXPECT_EQ(eval("return document.getElementById('out').textContent === 'after reload';"), true);
}

TEST_F(HostCheck, FolderChooserReportsTheChosenFolderAndCancelClosesIt) {
  const char* title = "Select blog project folder";
  // Counts calls of the first, cancelled request alone. It is checked at the very end, when the
  // later dialogs have also run and a late call would show.
  int calls = 0;
  Cancel cancel = host->pick_folder(title, [&](std::optional<std::string>) { ++calls; });
  ASSERT_TRUE(wait_until([&] { return toplevel_titled(title) != nullptr; }));
  cancel();
  EXPECT_TRUE(wait_until([&] { return toplevel_titled(title) == nullptr; }));

  GError* raw_error = nullptr;
  // The space and the accent must come back unchanged in the chosen path. GLib replaces the X's to
  // make the name unique.
  gchar* folder = g_dir_make_tmp("quillmoor dossier é-XXXXXX", &raw_error);
  ASSERT_NE(folder, nullptr);
  std::optional<std::optional<std::string>> chosen;
  host->pick_folder(title, [&](std::optional<std::string> path) { chosen = path; });
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = toplevel_titled(title)) != nullptr; }));
  // The chooser loads folders in the background: wait until it shows the choice.
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), folder);
  // The file name is null until the chooser has loaded the folder, which g_strcmp0 accepts. Each
  // returned copy is freed here.
  ASSERT_TRUE(wait_until([&] {
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool same = g_strcmp0(selected, folder) == 0;
    g_free(selected);
    return same;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, std::optional<std::string>(folder));
  EXPECT_TRUE(wait_until([&] { return toplevel_titled(title) == nullptr; }));

  // Without the reset, the wait for the next answer would end at once on the previous one.
  chosen.reset();
  host->pick_folder(title, [&](std::optional<std::string> path) { chosen = path; });
  ASSERT_TRUE(wait_until([&] { return (dialog = toplevel_titled(title)) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  // Dismissing the dialog does report back, with no folder, whereas cancelling the request stays
  // silent.
  EXPECT_EQ(*chosen, std::nullopt);
  EXPECT_EQ(calls, 0);
  // Nothing was put in the folder, so the plain rmdir is enough.
  g_rmdir(folder);
  g_free(folder);
}

// Last: it leaves the window without a page.
TEST_F(HostCheck, ACrashLoopTellsTheViewsOnceThenLeavesThePage) {
  // The view outlives each crash of the page's process, so one pointer serves the whole test.
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(toplevel_titled("Quillmoor"))));
  int failures = 0;
  // A waiter that is cancelled before any crash must stay silent through all of them.
  const Cancel cancelled = host->when_page_fails([] { ADD_FAILURE() << "a cancelled waiter ran"; });
  cancelled();
  host->when_page_fails([&] {
    ++failures;
    // The views wait again; this failure is not reported twice.
    host->when_page_fails([&] { ++failures; });
  });
  // The earlier crash test may have used one reload of this minute.
  for (int crash = 0; crash < CrashLimit::kReloadsPerWindow + 1 && failures == 0; ++crash) {
    const int ready_before = count("ready");
    webkit_web_view_terminate_web_process(view);
    // The page has to come back in every pass, including the one that reports the failure and so
    // ends the loop.
    ASSERT_TRUE(wait_until([&] { return count("ready") == ready_before + 1; })) << crash;
  }
  // Exactly one: the waiter added inside the callback must not be called for the same failure.
  EXPECT_EQ(failures, 1);

  const int ready_before = count("ready");
  webkit_web_view_terminate_web_process(view);
  // After the report one more crash is final: 3 s pass without a new "ready".
  EXPECT_FALSE(wait_until([&] { return count("ready") > ready_before; }, 3));
  // The second waiter is still registered, and this last crash does not call it either.
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace quillmoor::test
