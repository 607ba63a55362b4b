#include "screens/root_view.h"
#include "screens/blog_generation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "api/curl_transport.h"
#include "blog_llm_test.h"
#include "support/fake_deepseek.h"
#include "support/loopback_server.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor {
namespace {

using test::FakeDeepSeek;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

class BlogGenerationTest : public test::BlogLlmTest {
 protected:
  void fill_form(std::string_view title, std::string_view lang = "FR") {
    app.input(".form input", title);
    app.input(".form textarea", "An angle");
    app.click(".form .lang-tabs .tab", lang);
  }

  bool wait_until_idle() {
    return test::pump_until(app, [&] { return app.text(".btn-generate") == "Generate & queue"; });
  }
};

TEST_F(BlogGenerationTest, WithoutAKeyOnlySaysSo) {
  start(true, std::nullopt);
  fill_form("My first post");
  app.click(".btn-generate");
  EXPECT_EQ(app.text(".status-msg"), "No API key configured — open ⚙ Settings.");
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_FALSE(app.disabled(".btn-generate"));
  app.run_until_idle();
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_EQ(queue("fr"), Texts{});
}

TEST_F(BlogGenerationTest, TheEnvironmentKeyServesWhenNoneIsStored) {
  app.environment.variables["DEEPSEEK_API_KEY"] = "sk-env";
  start(false, std::nullopt);
  fill_form("My first post");
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Saved: my-first-post.md");
}

TEST_F(BlogGenerationTest, ARejectedKeyShowsTheProvidersErrorAndWritesNothing) {
  start(true);
  fill_form("My first post");
  provider.answer({.status = 401, .body = R"({"error":{"message":"bad key"}})"});
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"),
            R"(Error: DeepSeek error 401 Unauthorized: {"error":{"message":"bad key"}})");
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.text(".notice-text"), "The provider rejected the API key.");
  EXPECT_EQ(app.texts(".notice-action"), Texts{"Open Settings"});
  EXPECT_FALSE(app.exists(".modal"));
  app.click(".notice-action", "Open Settings");
  EXPECT_TRUE(app.exists(".modal"));
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(BlogGenerationTest, OtherFailuresHaveOnlyTheirStatusLine) {
  start(false);
  fill_form("My first post");
  provider.answer({.status = 500, .body = "down"});
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Error: DeepSeek error 500 Internal Server Error: down");
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(BlogGenerationTest, ARefusedConnectionNamesTheProviderAndTheSystemsReason) {
  const test::UnservedPort refusing(test::UnservedPort::Kind::Refusing);
  app.environment.variables["QUILLMOOR_DEEPSEEK_BASE_URL"] = refusing.base_url();
  start(false);
  fill_form("My first post");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Error: DeepSeek request failed");
  const std::string notice = app.text(".notice-text");
  EXPECT_TRUE(notice.starts_with("Could not reach DeepSeek: ")) << notice;
  EXPECT_GT(notice.size(), std::string_view("Could not reach DeepSeek: ").size());
  EXPECT_EQ(notice.find("sk-test"), std::string::npos) << notice;
}

TEST_F(BlogGenerationTest, AProviderThatNeverAnswersEndsAtTheTimeLimit) {
  auto transport = CurlTransport::create(app, {.total_timeout = 300ms});
  ASSERT_TRUE(transport);
  app.transport = *transport;
  start(false);
  fill_form("My first post");
  app.click(".btn-generate");  // the fake provider is never told to answer
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Error: the provider did not answer within 300 milliseconds");
  EXPECT_EQ(queue("fr"), Texts{});
}

TEST_F(BlogGenerationTest, ShowsTheSecondsAndCancelWritesNothingAtEitherStep) {
  start(true);
  fill_form("My first post");
  // Cancelled while the post is asked for: no file at all.
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.advance(1s);
  EXPECT_EQ(app.text(".generation-elapsed"), "1 s");
  app.advance(11s);
  EXPECT_EQ(app.text(".generation-elapsed"), "12 s");
  EXPECT_EQ(app.text(".status-msg"), "Generating blog post…");
  app.click(".btn-cancel", "Cancel");
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_FALSE(app.disabled(".btn-generate"));
  EXPECT_FALSE(app.exists(".generation-elapsed"));
  provider.answer_text("Too late.");
  ASSERT_TRUE(test::pump_until(app, [&] { return provider.answered() == 1; }));
  test::pump_until(
      app, [] { return false; }, 100ms);
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");

  // Cancelled while the teasers are asked for: the post stays, no teaser file is written,
  // and a new generation counts from zero again.
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(3));
  ASSERT_TRUE(
      test::pump_until(app, [&] { return app.text(".status-msg") == "Generating social posts…"; }));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.click(".btn-cancel", "Cancel");
  provider.answer_text(R"({"linkedin": "In text", "twitter": "X text"})");
  test::pump_until(
      app, [] { return false; }, 200ms);
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(queue("fr"), Texts{"my-first-post.md"});
  EXPECT_FALSE(app.exists(".notice"));
}

// The shared state of the application that `root_showing_state` mounted last.
AppState shown_state;

Element root_showing_state(Scope& cx, const Services* services) {
  shown_state = create_app_state(cx, services);
  return root_screens(cx, shown_state);
}

TEST_F(BlogGenerationTest, TheSharedFlagIsUpExactlyWhileAGenerationRuns) {
  start(false, "sk-test", root_showing_state);
  const Cell<bool> generating = shown_state.generating;
  fill_form("My first post");
  const std::function<void()> ends[] = {
      [&] { app.click(".btn-cancel"); },
      [&] {
        app.click(".topbar .tab", "LinkedIn");
        app.click(".topbar .tab", "Blog");
      },
      [&] {
        provider.answer_text("Body.");
        ASSERT_TRUE(wait_until_idle());
      },
  };
  std::size_t sent = provider.requests().size();
  for (const auto& end : ends) {
    fill_form("My first post");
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
    ASSERT_TRUE(test::pump_until(app, [&] { return provider.answered() == sent; }));
  }
}

TEST_F(BlogGenerationTest, ClosingTheWindowWhileAGenerationRunsAsksFirst) {
  start(false);
  fill_form("My first post");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  app.request_close();
  ASSERT_TRUE(app.close_question_open());
  EXPECT_EQ(app.close_questions().back(), std::vector<std::string>{kGenerationRunning});
  app.answer_close(CloseChoice::Cancel);
  EXPECT_FALSE(app.window_closed());
  EXPECT_TRUE(app.exists(".generation-progress"));
  provider.answer_text("Body.");
  ASSERT_TRUE(test::pump_until(app, [&] { return !app.exists(".generation-progress"); }));
  app.request_close();
  EXPECT_TRUE(app.window_closed()) << "nothing runs any more: the window closes at once";
}

TEST_F(BlogGenerationTest, EditingAPostMeanwhileLetsTheGenerationFinish) {
  app.write_file("content/fr/queue/older.md", "---\ntitle: \"Older\"\n---\nOld body");
  start(false);
  fill_form("My first post");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  app.click(".post-item-title", "Older");
  EXPECT_TRUE(app.exists(".md-editor"));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  provider.answer_text("Body.");
  ASSERT_TRUE(test::pump_until(app, [&] { return !app.exists(".generation-progress"); }));
  EXPECT_EQ(queue("fr"), (Texts{"my-first-post.md", "older.md"}));
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(BlogGenerationTest, AFailedSaveIsShownAndTheListsAreNotReloaded) {
  start(true);
  app.write_file("content/fr/queue", "a file where the folder should be");
  app.write_file("content/en/queue/late.md", "---\ntitle: Late\n---\n");
  fill_form("My first post");
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg").rfind("Save error: ", 0), 0u) << app.text(".status-msg");
  EXPECT_EQ(provider.requests().size(), 1u) << "no teasers without a post";
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (0)");
}

TEST_F(BlogGenerationTest, WithTeasersOffOneRequestStoresThePost) {
  start(false);
  fill_form("My first post");
  provider.answer_text("Hello body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Saved: my-first-post.md");
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(queue("fr"), Texts{"my-first-post.md"});
  EXPECT_EQ(app.texts(".post-item-title"), Texts{"My first post"});
  EXPECT_EQ(app.value(".form input"), "My first post") << "the form keeps its values";
  EXPECT_TRUE(app.exists(".preview-empty")) << "the selection is unchanged";
}

TEST_F(BlogGenerationTest, EveryEndIsForTheDesktopToNotify) {
  start(false);
  fill_form("My first post");
  provider.answer_text("Hello body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.notifier.shown, Texts{"Post ready: My first post"});

  fill_form("Another post");
  provider.answer({.status = 500, .body = "down"});
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.notifier.shown, (Texts{"Post ready: My first post", "Generation failed"}));
}

TEST_F(BlogGenerationTest, ReportsEachStepAndAsksForTeasersOnceThePostExists) {
  start(true);
  fill_form("My first post", "EN");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(app.text(".status-msg"), "Generating blog post…");
  EXPECT_EQ(app.text(".btn-generate"), "Generating…");
  EXPECT_TRUE(app.disabled(".btn-generate"));
  EXPECT_EQ(provider.requests()[0].system, "You write. Write entirely in English.");

  provider.answer_text("Hello body.");
  ASSERT_TRUE(wait_for_requests(2));
  EXPECT_EQ(app.text(".status-msg"), "Generating social posts…");
  EXPECT_TRUE(app.disabled(".btn-generate"));
  EXPECT_EQ(queue("en"), Texts{"my-first-post.md"});
  const std::string prompt = provider.requests()[1].user;
  EXPECT_NE(prompt.find("\nURL: https://carnet.example/en/blog/my-first-post\n"), std::string::npos)
      << prompt;

  provider.answer_text(R"({"linkedin": "In text", "twitter": "X text"})");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Saved: my-first-post.md + social posts");
  EXPECT_EQ(queue("en"), (Texts{"my-first-post.md", "my-first-post.social.json"}));

  app.click(".panel-left .tab", "EN");
  app.click(".post-item-title", "My first post");
  EXPECT_EQ(app.texts(".social-card-body"), (Texts{"In text", "X text"}));
  EXPECT_EQ(app.text(".preview-meta .status-badge"), "draft");
}

TEST_F(BlogGenerationTest, FailedTeasersKeepThePost) {
  struct Case {
    FakeDeepSeek::Reply reply;
    const char* status;
  };
  const Case cases[] = {
      {{.status = 200, .body = R"({"choices":[{"message":{"content":"Sure! Here they are."}}]})"},
       "Saved: my-first-post.md (social failed: Failed to parse social posts JSON from LLM "
       "response)"},
      {{.status = 500, .body = "down"},
       "Saved: my-first-post-2.md (social failed: DeepSeek error 500 Internal Server Error: "
       "down)"},
  };
  start(true);
  fill_form("My first post");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    provider.answer_text("Body.");
    provider.answer(c.reply);
    app.click(".btn-generate");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app.text(".status-msg"), c.status);
  }
  EXPECT_EQ(queue("fr"), (Texts{"my-first-post-2.md", "my-first-post.md"}));
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"My first post", "My first post"}));
}

TEST_F(BlogGenerationTest, LeavingBlogModeAbandonsTheGeneration) {
  start(true);
  fill_form("My first post");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(1));
  app.click(".topbar .tab", "LinkedIn");
  EXPECT_EQ(app.text(".notice-text"), "Generation cancelled.");

  // The reply comes too late: nothing may be stored from it.
  provider.answer_text("Body.");
  app.click(".topbar .tab", "Blog");
  test::pump_until(
      app, [] { return false; }, 200ms);
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(queue("fr"), Texts{});
  EXPECT_EQ(app.value(".form input"), "") << "a fresh panel";
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
}

TEST(BlogPostUrl, JoinsSiteLanguageAndSlugAsTheyAre) {
  struct Case {
    const char* site_url;
    const char* lang;
    const char* file_name;
    const char* url;
  };
  const Case cases[] = {
      {"https://a.example", "en", "my-first-post.md", "https://a.example/en/blog/my-first-post"},
      {"https://a.example/", "fr", "x-2.md", "https://a.example//fr/blog/x-2"},
      {"", "fr", "a.md.md", "/fr/blog/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(blog_post_url(c.site_url, c.lang, c.file_name), c.url);
}

}  // namespace
}  // namespace quillmoor
