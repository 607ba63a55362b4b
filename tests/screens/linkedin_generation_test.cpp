#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/curl_transport.h"
#include "api/llm_client.h"
#include "api/prompts.h"
#include "support/environment.h"
#include "support/loopback_server.h"
#include "support/post_files.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::linkedin_file;
using Texts = std::vector<std::string>;

constexpr const char* kTopic = "Mergelo — automated PR review";
constexpr const char* kAngle = "Reviews every pull request in minutes";
constexpr const char* kReplyText = "Meet Mergelo.\n\nIt reviews your pull requests.\n#devtools";
constexpr const char* kReplyBody =
    R"({"content":[{"type":"text","text":"Meet Mergelo.\n\nIt reviews your pull requests.\n#devtools"}]})";

// Forwards to the real transport and counts the requests that were abandoned.
class WatchedTransport final : public HttpTransport {
 public:
  explicit WatchedTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}

  Cancel post(HttpRequest request, Done done) override {
    Cancel cancel = m_inner->post(std::move(request), std::move(done));
    return [this, cancel] {
      ++cancelled;
      if (cancel) cancel();
    };
  }

  int cancelled = 0;

 private:
  std::shared_ptr<HttpTransport> m_inner;
};

// The application in LinkedIn mode, with Claude behind a loopback server and a stored key.
class LinkedInGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server may still write to a connection the program has just dropped.
    std::signal(SIGPIPE, SIG_IGN);
    server->set_reply({.body = kReplyBody});
    auto curl = CurlTransport::create(app);
    ASSERT_TRUE(curl) << curl.error().text;
    transport = std::make_shared<WatchedTransport>(*curl);
    app.transport = transport;
    app.environment.variables["QUILLMOOR_ANTHROPIC_BASE_URL"] = server->base_url();
    app.environment.variables["ANTHROPIC_API_KEY"] = "";

    app.store_config(
        {.project_path = app.project(), .provider = Provider::Claude, .api_key = "test-key"});
    app.start();
    app.click(".tab", "LinkedIn");
  }

  // Runs the program's work until `done` holds. Replies arrive from the transport's own
  // thread, so the queue is looked at again until then; the limit only stops a hang.
  [[nodiscard]] bool run_until(const std::function<bool()>& done) {
    return test::pump_until(app, done, 30s);
  }

  [[nodiscard]] bool run_until_status(std::string_view prefix) {
    return run_until(
        [&] { return app.exists(".status-msg") && app.text(".status-msg").starts_with(prefix); });
  }

  void fill_form(const char* lang) {
    app.input(".form input", kTopic);
    app.input(".form textarea", kAngle);
    app.click(".form .tab", lang);
  }

  std::vector<std::string> queue_files(const char* lang) const {
    std::vector<std::string> names;
    const fs::path folder = app.path(fmt::format("content/{}/linkedin/queue", lang));
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<test::LoopbackServer> server = test::LoopbackServer::http();
  test::ScopedEnv no_proxy{"no_proxy", "*"};
  test::ScopedEnv no_proxy_upper{"NO_PROXY", "*"};
  TestApp app;
  // Declared after the app: released first, while the app it posts to still exists. The
  // app holds it too, until its own end; its requests end with the views before that.
  std::shared_ptr<WatchedTransport> transport;
};

TEST_F(LinkedInGeneration, SavesAnEnglishPostListedOnlyUnderEnglish) {
  fill_form("EN");
  server->hold();
  app.click(".btn-generate");
  ASSERT_TRUE(run_until([&] { return server->received().size() == 1; }));
  EXPECT_EQ(app.text(".status-msg"), "Generating LinkedIn post…");
  EXPECT_EQ(app.text(".btn-generate"), "Generating…");
  EXPECT_TRUE(app.disabled(".btn-generate"));
  EXPECT_FALSE(app.disabled(".form input")) << "the fields stay editable";

  server->release();
  ASSERT_TRUE(run_until_status("Saved")) << app.dump();
  EXPECT_EQ(app.text(".status-msg"), "Saved: mergelo-automated-pr-review.md");
  EXPECT_EQ(app.value(".form input"), "");
  EXPECT_EQ(app.value(".form textarea"), "");
  EXPECT_EQ(app.classes(".form .tab", 1), "tab active") << "the language is kept";
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_TRUE(app.disabled(".btn-generate")) << "disabled until the form is filled again";

  // What went to the provider: the fixed LinkedIn prompts for English, with the key.
  const auto requests = server->received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/messages");
  EXPECT_EQ(requests[0].header("x-api-key"), "test-key");
  EXPECT_EQ(requests[0].body, chat_request(Provider::Claude, server->base_url(), "test-key",
                                           linkedin_post_prompts(kTopic, kAngle, "en").system,
                                           linkedin_post_prompts(kTopic, kAngle, "en").user)
                                  .body);

  // The file, and the list: not under FR, found under EN.
  EXPECT_EQ(queue_files("en"), (Texts{"mergelo-automated-pr-review.md"}));
  EXPECT_EQ(queue_files("fr"), Texts{});
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (0)");
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.texts(".panel-left .post-item-title"), (Texts{kTopic}));
  app.click(".panel-left .post-item");
  EXPECT_EQ(app.text(".social-card-body"), kReplyText);
  EXPECT_EQ(app.text(".preview-lang-badge"), "EN");
}

TEST_F(LinkedInGeneration, EveryEndIsForTheDesktopToNotify) {
  fill_form("EN");
  app.click(".btn-generate");
  ASSERT_TRUE(run_until_status("Saved"));
  EXPECT_EQ(app.notifier.shown, Texts{std::string("Post ready: ") + kTopic});

  server->set_reply({.status = 401, .body = "{}"});
  fill_form("EN");
  app.click(".btn-generate");
  ASSERT_TRUE(run_until_status("Error"));
  EXPECT_EQ(app.notifier.shown.back(), "Generation failed");
}

TEST_F(LinkedInGeneration, ARejectedKeyShowsTheProviderErrorAndKeepsTheForm) {
  server->set_reply({.status = 401, .body = R"({"error":"invalid x-api-key"})"});
  fill_form("FR");
  app.click(".btn-generate");
  ASSERT_TRUE(run_until_status("Error"));
  EXPECT_EQ(app.text(".status-msg"),
            R"(Error: Claude error 401 Unauthorized: {"error":"invalid x-api-key"})");
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_FALSE(app.disabled(".btn-generate")) << "the same request can be sent again";
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_EQ(queue_files("fr"), Texts{});
  EXPECT_EQ(app.text(".notice-text"), "The provider rejected the API key.");
  app.click(".notice-action", "Open Settings");
  EXPECT_TRUE(app.exists(".modal"));
}

TEST_F(LinkedInGeneration, ShowsTheSecondsAndCancelAbortsTheRequestAndWritesNothing) {
  fill_form("EN");
  server->hold();
  app.click(".btn-generate");
  ASSERT_TRUE(run_until([&] { return server->received().size() == 1; }));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.advance(12s);
  EXPECT_EQ(app.text(".generation-elapsed"), "12 s");

  app.click(".btn-cancel", "Cancel");
  EXPECT_EQ(transport->cancelled, 1);
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_FALSE(app.disabled(".btn-generate")) << "the form is filled and enabled again";
  EXPECT_FALSE(app.exists(".generation-progress"));
  EXPECT_FALSE(app.exists(".notice")) << "a cancel the user asked for needs no notice";

  server->release();
  test::pump_until(
      app, [] { return false; }, 200ms);
  EXPECT_EQ(queue_files("en"), Texts{});
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(app.value(".form input"), kTopic);
}

TEST_F(LinkedInGeneration, ASaveFailureIsShownAndNothingIsReloaded) {
  // The LinkedIn folder is a file, so the queue folder cannot be made.
  app.write_file("content/fr/linkedin", "not a folder");
  app.write_file("content/en/linkedin/queue/unseen.md",
                 linkedin_file("Unseen", "", "x", "draft", "en"));
  fill_form("FR");
  app.click(".btn-generate");
  ASSERT_TRUE(run_until_status("Save error"));
  EXPECT_GT(app.text(".status-msg").size(), std::string_view("Save error: ").size());
  EXPECT_TRUE(app.text(".status-msg").starts_with("Save error: ")) << app.text(".status-msg");
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_FALSE(app.disabled(".btn-generate"));

  // The post written behind the program's back shows only after a reload.
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (0)");
}

TEST_F(LinkedInGeneration, LeavingLinkedInModeAbandonsTheRequestAndSavesNothing) {
  fill_form("EN");
  server->hold();
  app.click(".btn-generate");
  ASSERT_TRUE(run_until([&] { return server->received().size() == 1; }));
  app.click(".tab", "Blog");
  EXPECT_EQ(transport->cancelled, 1) << "the request in flight is cancelled with the panel";
  EXPECT_EQ(app.text(".notice-text"), "Generation cancelled.");
  server->release();
  app.run_until_idle();
  EXPECT_EQ(queue_files("en"), Texts{});

  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.value(".form input"), "");
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
}

TEST_F(LinkedInGeneration, ASecondPostWithTheSameTopicGetsAFreeName) {
  for (const char* expected :
       {"Saved: mergelo-automated-pr-review.md", "Saved: mergelo-automated-pr-review-2.md"}) {
    SCOPED_TRACE(expected);
    fill_form("FR");  // emptied by the previous success
    app.click(".btn-generate");
    ASSERT_TRUE(run_until_status("Saved"));
    EXPECT_EQ(app.text(".status-msg"), expected);
  }
  EXPECT_EQ(queue_files("fr"),
            (Texts{"mergelo-automated-pr-review-2.md", "mergelo-automated-pr-review.md"}));
  EXPECT_EQ(app.text(".panel-left .section-label"), "Queue (2)");
}

TEST(LinkedInGenerationWithoutKey, OnlyAsksForOne) {
  TestApp app;
  app.environment.variables["ANTHROPIC_API_KEY"] = "";
  app.open_project(Provider::Claude);
  app.click(".tab", "LinkedIn");
  app.input(".form input", kTopic);
  app.input(".form textarea", kAngle);
  app.click(".btn-generate");
  EXPECT_EQ(app.text(".status-msg"), "No API key configured — open ⚙ Settings.");
  EXPECT_EQ(app.value(".form input"), kTopic);
  EXPECT_EQ(app.value(".form textarea"), kAngle);
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue") << "no generation started";
  EXPECT_FALSE(app.disabled(".btn-generate"));
}

}  // namespace
}  // namespace quillmoor
