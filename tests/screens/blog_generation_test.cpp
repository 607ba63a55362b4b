#include "screens/blog_generation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "api/curl_transport.h"
#include "state/files.h"
#include "support/fake_deepseek.h"
#include "support/run_until.h"
#include "support/test_app.h"

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using test::FakeDeepSeek;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kProjectFile =
    "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\ndefault_tags: []\n"
    "system_prompt: You write.\nsocial_enabled: {}\n";

// The whole application with a fake DeepSeek behind the real HTTP client.
class BlogGenerationTest : public testing::Test {
 protected:
  BlogGenerationTest() {
    auto transport = CurlTransport::create(app);
    if (!transport) throw std::runtime_error(transport.error().text);
    app.transport = *transport;
    app.environment.variables["QUILLMOOR_DEEPSEEK_BASE_URL"] = provider.base_url();
  }

  void start(bool social, std::optional<std::string> key = "sk-test") {
    app.write_file("quillmoor.yaml", fmt::format(kProjectFile, social ? "true" : "false"));
    app.write_file("content/en/queue/.keep", "");
    app.store_config(
        {.project_path = app.project(), .provider = Provider::DeepSeek, .api_key = key});
    app.start();
  }

  void fill_form(std::string_view title, std::string_view lang = "FR") {
    app.input(".form input", title);
    app.input(".form textarea", "An angle");
    app.click(".form .lang-tabs .tab", lang);
  }

  bool wait_for_requests(std::size_t n) {
    return test::pump_until(app, [&] { return provider.requests().size() >= n; });
  }
  bool wait_until_idle() {
    return test::pump_until(app, [&] { return app.text(".btn-generate") == "Generate & queue"; });
  }

  std::vector<std::string> queue(std::string_view lang) const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(app.path(fmt::format("content/{}/queue", lang)), ignored))
      if (entry.path().filename() != ".keep") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  FakeDeepSeek provider;
  TestApp app;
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
