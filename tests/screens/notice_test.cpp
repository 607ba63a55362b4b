/*
 * Checks the life of a notice: what it shows, what its buttons do and when it goes away. A small
 * root view holds two buttons that call show_notice on the app state, one for a passing notice and
 * one for a sticky one, with NoticeArea beside them drawing the current one. Actions record
 * themselves in g_runs, and time passes only when a test calls advance.
 */
#include "screens/notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "screens/root_view.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;

// What the notice actions of the test root did.
std::vector<std::string> g_runs;

// A root with two buttons that show notices, and the notice area.
Element NoticeRoot(Scope& cx, const Services* services) {
  const AppState state = create_app_state(cx, services);
  // Builds a click handler. The text is copied into the handler and its actions, since they run
  // long after this call has returned.
  auto show = [state](std::string text, bool sticky) {
    return [state, text, sticky] {
      show_notice(state, Notice{.text = text,
                                .actions = {{"Undo", [text] { g_runs.push_back("undo " + text); }},
                                            {"Keep", [text] { g_runs.push_back("keep " + text); }},
                                            {"Third", [] { g_runs.push_back("third"); }}},
                                .sticky = sticky});
    };
  };
  return div("", {button(".show", "show").on_click(show("Deleted “A”.", false)),
                  button(".show-sticky", "ask").on_click(show("Changed on disk.", true)),
                  view(NoticeArea, state.notice)});
}

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_runs is a global and outlives each test, so records left by an earlier test would
    // otherwise be counted here.
    g_runs.clear();
    app.start(NoticeRoot);
  }
  TestApp app;
};

// Three actions are supplied; the third is left out without any error.
TEST_F(NoticeTest, ShowsTextAndAtMostTwoActions) {
  EXPECT_FALSE(app.exists(".notice"));
  app.click(".show");
  EXPECT_EQ(app.text(".notice-text"), "Deleted “A”.");
  EXPECT_EQ(app.texts(".notice-action"), (std::vector<std::string>{"Undo", "Keep"}));
  EXPECT_TRUE(app.exists(".notice-close"));
}

TEST_F(NoticeTest, AnActionRunsOnceAndClosesTheNotice) {
  app.click(".show");
  app.click(".notice-action", "Undo");
  EXPECT_EQ(g_runs, std::vector<std::string>{"undo Deleted “A”."});
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(NoticeTest, TheCloseButtonRunsNoAction) {
  app.click(".show-sticky");
  app.click(".notice-close");
  EXPECT_FALSE(app.exists(".notice"));
  EXPECT_TRUE(g_runs.empty());
}

// The limit is exact: still there at 9,999 ms, gone at 10,000.
TEST_F(NoticeTest, GoesAfterTenSecondsUnlessSticky) {
  app.click(".show");
  app.advance(9'999ms);
  EXPECT_TRUE(app.exists(".notice"));
  app.advance(1ms);
  EXPECT_FALSE(app.exists(".notice"));

  app.click(".show-sticky");
  app.advance(60s);
  EXPECT_EQ(app.text(".notice-text"), "Changed on disk.");
}

// The first notice would end at 10 s. The second, shown at 8 s, is still there at 11 s and goes at
// 18 s, so replacing a notice must also put an end to the old timer's effect.
TEST_F(NoticeTest, ANewNoticeReplacesTheOldAndGetsItsOwnLifetime) {
  app.click(".show");
  app.advance(8s);
  app.click(".show");  // the same text again is a new notice
  app.advance(3s);     // past the first one's end
  EXPECT_TRUE(app.exists(".notice"));
  app.advance(7s);
  EXPECT_FALSE(app.exists(".notice"));

  app.click(".show");
  app.click(".show-sticky");
  EXPECT_EQ(app.count(".notice"), 1u);
  app.advance(20s);
  EXPECT_EQ(app.text(".notice-text"), "Changed on disk.") << "the first one's timer ends nothing";
}

}  // namespace
}  // namespace quillmoor::test
