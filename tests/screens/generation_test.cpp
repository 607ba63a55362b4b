// What the blog and the LinkedIn generation share, checked in both workspaces: starting,
// the missing key, failed requests, cancelling, saving and the status lines and notices
// that say so. Each workspace's own steps are tested beside its panels.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "screens/root_view.h"
#include "support/loopback_server.h"
#include "support/run_until.h"
#include "workspace_llm_test.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kTopic = "Mergelo — automated PR review";
// The file name derived from the topic: lower case, with the spaces and the dash after the first
// word joined into one hyphen.
constexpr const char* kFile = "mergelo-automated-pr-review.md";
constexpr const char* kReply = "Meet Mergelo.\n\nIt reviews your pull requests.\n#devtools";

// Runs every test once per workspace. What differs between the two, such as the queue folder, the
// key variable, the provider's name and the progress text, comes from the parameter, so a test
// body branches only where the behaviour itself differs.
class GenerationTest : public WorkspaceLlmTest, public testing::WithParamInterface<Workspace> {
 protected:
  GenerationTest() : WorkspaceLlmTest(GetParam()) {}

  std::string queue_of(std::string_view lang) const {
    // The folder pattern comes from the parameter and is known only at run time, while fmt checks
    // plain format strings at compile time; fmt::runtime moves that check to the call.
    return fmt::format(fmt::runtime(workspace.queue), lang);
  }
};

TEST_P(GenerationTest, WithoutAKeyOnlySaysSo) {
  app.environment.variables[workspace.key_variable] = "";  // an empty variable is no key
  start(true, std::nullopt);
  fill_form(kTopic);
  app.click(".btn-generate");
  EXPECT_EQ(app.text(".status-msg"), "No API key configured — open ⚙ Settings.");
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue") << "no generation started";
  EXPECT_FALSE(app.disabled(".btn-generate"));
  // Gives a request that was started by mistake the chance to go out before the provider's list is
  // checked.
  app.run_until_idle();
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_EQ(queue("fr"), Texts{});
}

TEST_P(GenerationTest, TheEnvironmentKeyServesWhenNoneIsStored) {
  app.environment.variables[workspace.key_variable] = "sk-env";
  start(false, std::nullopt);
  fill_form(kTopic);
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), fmt::format("Saved: {}", kFile));
}

TEST_P(GenerationTest, SavesThePostInTheQueueOfItsLanguageAndReportsEachStep) {
  start(false);
  fill_form(kTopic, "EN");  // while the list shows French
  app.click(".btn-generate");
  // No reply has been prepared yet, so the generation stays in progress while its labels and
  // buttons are checked.
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(app.text(".status-msg"), workspace.generating);
  EXPECT_EQ(app.text(".btn-generate"), "Generating…");
  EXPECT_TRUE(app.disabled(".btn-generate"));
  EXPECT_FALSE(app.disabled(".form input")) << "the fields stay editable";

  provider.answer_text(kReply);
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), fmt::format("Saved: {}", kFile));
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(app.classes(".form .lang-tabs .tab", 1), "tab active") << "the language is kept";
  // The workspaces differ here: one clears its form after a success, which also disables the
  // button, and the other keeps the values ready for another run.
  if (workspace.empties_form) {
    EXPECT_EQ(app.value(".form input"), "");
    EXPECT_EQ(app.value(".form textarea"), "");
    EXPECT_TRUE(app.disabled(".btn-generate")) << "disabled until the form is filled again";
  } else {
    EXPECT_EQ(app.value(".form input"), kTopic) << "the form keeps its values";
    EXPECT_EQ(app.value(".form textarea"), kAngle);
    EXPECT_FALSE(app.disabled(".btn-generate"));
  }

  // The file, and the list: not under FR, found under EN.
  EXPECT_EQ(queue("en"), Texts{kFile});
  EXPECT_EQ(queue("fr"), Texts{});
  // The list still shows French, so the new English post must not be counted in it.
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (0)");
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), Texts{kTopic});
  EXPECT_TRUE(app.exists(".preview-empty")) << "the selection is unchanged";
}

TEST_P(GenerationTest, ASecondPostWithTheSameTopicGetsAFreeName) {
  start(false);
  for (const std::string expected :
       {"Saved: mergelo-automated-pr-review.md", "Saved: mergelo-automated-pr-review-2.md"}) {
    SCOPED_TRACE(expected);
    fill_form(kTopic);  // the LinkedIn form was emptied by the previous success
    provider.answer_text("Body.");
    app.click(".btn-generate");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app.text(".status-msg"), expected);
  }
  // The hyphen sorts before the full stop, so the "-2.md" name is listed ahead of the file that
  // was stored first.
  EXPECT_EQ(queue("fr"),
            (Texts{"mergelo-automated-pr-review-2.md", "mergelo-automated-pr-review.md"}));
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (2)");
}

TEST_P(GenerationTest, ARejectedKeyShowsTheProvidersErrorAndOffersTheSettings) {
  constexpr const char* kRefusal = R"({"error":{"message":"bad key"}})";
  start(true);
  fill_form(kTopic);
  provider.answer({.status = 401, .body = kRefusal});
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"),
            fmt::format("Error: {} error 401 Unauthorized: {}", workspace.provider_name, kRefusal));
  // Teasers are switched on in this test, so a single request shows both that the refused one is
  // not repeated and that no teasers are asked for.
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_FALSE(app.disabled(".btn-generate")) << "the same request can be sent again";
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.text(".notice-text"), "The provider rejected the API key.");
  EXPECT_EQ(app.texts(".notice-action"), Texts{"Open Settings"});
  EXPECT_FALSE(app.exists(".modal"));
  app.click(".notice-action", "Open Settings");
  EXPECT_TRUE(app.exists(".modal"));
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_P(GenerationTest, OtherFailuresHaveOnlyTheirStatusLine) {
  start(false);
  fill_form(kTopic);
  provider.answer({.status = 500, .body = "down"});
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), fmt::format("Error: {} error 500 Internal Server Error: down",
                                                 workspace.provider_name));
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_P(GenerationTest, ARefusedConnectionNamesTheProviderAndTheSystemsReason) {
  const UnservedPort refusing(UnservedPort::Kind::Refusing);
  // Points the client at a port that refuses connections instead of at the fake provider. It is
  // set before start(), as is every other variable in these tests.
  app.environment.variables[provider.base_url_variable()] = refusing.base_url();
  start(false);
  fill_form(kTopic);
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"),
            fmt::format("Error: {} request failed", workspace.provider_name));
  const std::string prefix = fmt::format("Could not reach {}: ", workspace.provider_name);
  const std::string notice = app.text(".notice-text");
  EXPECT_TRUE(notice.starts_with(prefix)) << notice;
  // The reason comes from the system and its wording varies, so only its presence is checked.
  EXPECT_GT(notice.size(), prefix.size());
  // The key must not leak into a text shown on screen.
  EXPECT_EQ(notice.find(kKey), std::string::npos) << notice;
}

TEST_P(GenerationTest, AProviderThatNeverAnswersEndsAtTheTimeLimit) {
  // A short limit keeps the wait brief. The status line repeats it with its unit, so 300ms reads
  // as "300 milliseconds".
  use_transport({.total_timeout = 300ms});
  start(false);
  fill_form(kTopic);
  app.click(".btn-generate");  // the fake provider is never told to answer
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Error: the provider did not answer within 300 milliseconds");
  EXPECT_EQ(queue("fr"), Texts{});
}

TEST_P(GenerationTest, ShowsTheSecondsAndCancelAbortsTheRequestAndWritesNothing) {
  start(true);
  fill_form(kTopic);
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.advance(1s);
  EXPECT_EQ(app.text(".generation-elapsed"), "1 s");
  // The display counts from the start of the generation, not from its last update: 1 s and 11 s
  // give "12 s".
  app.advance(11s);
  EXPECT_EQ(app.text(".generation-elapsed"), "12 s");
  EXPECT_EQ(app.text(".status-msg"), workspace.generating);

  app.click(".btn-cancel", "Cancel");
  // The request itself is aborted at the transport, exactly once; ignoring its reply would not be
  // enough.
  EXPECT_EQ(transport->cancelled, 1);
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_FALSE(app.disabled(".btn-generate")) << "the form is filled and enabled again";
  EXPECT_FALSE(app.exists(".generation-elapsed"));
  EXPECT_FALSE(app.exists(".generation-progress"));
  EXPECT_FALSE(app.exists(".notice")) << "a cancel the user asked for needs no notice";

  provider.answer_text("Too late.");
  ASSERT_TRUE(pump_until(app, [&] { return provider.answered() == 1; }));
  // Runs on for 200 ms with a condition that is never met, so that a reply wrongly accepted after
  // the cancel would have time to store a post or change the status line.
  pump_until(
      app, [] { return false; }, 200ms);
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(app.value(".form input"), kTopic);

  // A new generation counts from zero again.
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(2));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.click(".btn-cancel", "Cancel");
}

TEST_P(GenerationTest, LeavingTheWorkspaceAbandonsTheGeneration) {
  start(true);
  fill_form(kTopic);
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  app.click(".topbar .tab", workspace.other);
  EXPECT_EQ(transport->cancelled, 1) << "the request in flight is cancelled with the panel";
  EXPECT_EQ(app.text(".notice-text"), "Generation cancelled.");

  // The reply comes too late: nothing may be stored from it.
  provider.answer_text("Body.");
  // Coming back before the reply is handled gives it a live panel of the same workspace to land
  // in. It must still be dropped, since that panel did not ask for it.
  app.click(".topbar .tab", workspace.name);
  pump_until(
      app, [] { return false; }, 200ms);
  // With teasers on, a post stored from the late reply would have led to a second request.
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.value(".form input"), "") << "a fresh panel";
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
}

// The shared state of the application that `root_showing_state` mounted last.
AppState shown_state;

// Creates the shared state itself and mounts the screens on it, which lets a test read cells that
// are otherwise out of reach. Each mount replaces the variable, so read it only after start().
Element root_showing_state(Scope& cx, const Services* services) {
  shown_state = create_app_state(cx, services);
  return root_screens(cx, shown_state);
}

TEST_P(GenerationTest, TheSharedFlagIsUpExactlyWhileAGenerationRuns) {
  start(false, kKey, root_showing_state);
  const Cell<bool> generating = shown_state.generating;
  // The three ways a generation ends here: cancelled, abandoned by leaving the workspace, and
  // finished. The flag has to fall after each of them, or the next round would begin with it still
  // up.
  const std::function<void()> ends[] = {
      [&] { app.click(".btn-cancel"); },
      [&] {
        app.click(".topbar .tab", workspace.other);
        app.click(".topbar .tab", workspace.name);
      },
      [&] {
        provider.answer_text("Body.");
        ASSERT_TRUE(wait_until_idle());
      },
  };
  std::size_t sent = provider.requests().size();
  for (const auto& end : ends) {
    // The form is filled in every round, because leaving the workspace brings back an empty panel.
    fill_form(kTopic);
    EXPECT_FALSE(generating.peek());
    app.click(".btn-generate");
    ASSERT_TRUE(wait_for_requests(++sent));
    EXPECT_TRUE(generating.peek());
    end();
    app.run_until_idle();
    EXPECT_FALSE(generating.peek());
    // An abandoned request still waits at the fake provider: answer it, so that the next
    // reply goes to the next request.
    if (provider.answered() < sent) provider.answer_text("Too late.");
    ASSERT_TRUE(pump_until(app, [&] { return provider.answered() == sent; }));
  }
}

TEST_P(GenerationTest, ClosingTheWindowWhileAGenerationRunsAsksFirst) {
  start(false);
  fill_form(kTopic);
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  app.request_close();
  ASSERT_TRUE(app.close_question_open());
  EXPECT_EQ(app.close_questions().back(), std::vector<std::string>{kGenerationRunning});
  // Refusing to close must leave the generation untouched: its progress still shows, and the reply
  // sent next brings it to its normal end.
  app.answer_close(CloseChoice::Cancel);
  EXPECT_FALSE(app.window_closed());
  EXPECT_TRUE(app.exists(".generation-progress"));
  provider.answer_text("Body.");
  ASSERT_TRUE(pump_until(app, [&] { return !app.exists(".generation-progress"); }));
  app.request_close();
  EXPECT_TRUE(app.window_closed()) << "nothing runs any more: the window closes at once";
}

TEST_P(GenerationTest, AFailedSaveIsShownAndTheListsAreNotReloaded) {
  start(true);
  // A plain file takes the place of the queue folder, so the post cannot be stored. This comes
  // after start(), when the lists have already been read.
  app.write_file(queue_of("fr"), "a file where the folder should be");
  // A valid post in the other language serves as a probe: had the failed save reloaded the lists,
  // the English queue below would count one post instead of none.
  app.write_file(queue_of("en") + "/late.md", workspace.post_file("Late", "en"));
  fill_form(kTopic);
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  const std::string status = app.text(".status-msg");
  EXPECT_TRUE(status.starts_with("Save error: ")) << status;
  EXPECT_GT(status.size(), std::string_view("Save error: ").size());
  EXPECT_EQ(provider.requests().size(), 1u) << "no teasers without a post";
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_FALSE(app.disabled(".btn-generate"));

  // The post written behind the program's back shows only after a reload.
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (0)");
}

TEST_P(GenerationTest, EveryEndIsForTheDesktopToNotify) {
  start(false);
  fill_form(kTopic);
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.notifier.shown, Texts{fmt::format("Post ready: {}", kTopic)});

  // Both failures give the same desktop notification, although within the window only the rejected
  // key also raises a notice.
  for (const FakeProvider::Reply& failure : {FakeProvider::Reply{.status = 500, .body = "down"},
                                             FakeProvider::Reply{.status = 401, .body = "{}"}}) {
    SCOPED_TRACE(failure.status);
    // Filled again each time, since the success above empties the form in one of the workspaces.
    fill_form(kTopic);
    provider.answer(failure);
    app.click(".btn-generate");
    ASSERT_TRUE(wait_until_idle());
  }
  EXPECT_EQ(app.notifier.shown, (Texts{fmt::format("Post ready: {}", kTopic), "Generation failed",
                                       "Generation failed"}));
}

// The third argument names each instance after its workspace. GoogleTest accepts only letters,
// digits and underscores there and needs the names to be unique, which also applies to a workspace
// added later.
INSTANTIATE_TEST_SUITE_P(BothWorkspaces, GenerationTest,
                         testing::Values(kBlogWorkspace, kLinkedInWorkspace),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmoor::test
