// The blog generation's own steps: the teasers asked for once the post exists, and what
// happens to the post when they fail or are cancelled. What it shares with the LinkedIn
// generation is in generation_test.cpp.

#include "screens/blog_generation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_provider.h"
#include "support/run_until.h"
#include "workspace_llm_test.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// Adds no members of its own: the form helpers, the provider and the queue listing come from the
// base class. Where start is given true, the tests expect a second request for the teasers. Given
// false, they expect the post's request alone and no teasers file.
class BlogGenerationTest : public WorkspaceLlmTest {};

// One reply is queued before the click, so the post gets written and the generation then waits on
// request 2, which has no answer yet. That holds it in the teasers step long enough to cancel it
// there.
TEST_F(BlogGenerationTest, CancelWhileTheTeasersAreAskedForKeepsThePostAndWritesNoTeasers) {
  start(true);
  fill_form("My first post");
  provider.answer_text("Body.");
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(2));
  ASSERT_TRUE(
      pump_until(app, [&] { return app.text(".status-msg") == "Generating social posts…"; }));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  app.click(".btn-cancel", "Cancel");
  // The late answer is valid teasers JSON on purpose. If a cancelled generation still took it in,
  // a my-first-post.social.json would turn up in the queue checked below.
  provider.answer_text(R"({"linkedin": "In text", "twitter": "X text"})");
  // The condition is never true, so this pumps for the full 200 ms and gives the late answer time
  // to do harm. The result is ignored because running out of time is what is wanted.
  pump_until(
      app, [] { return false; }, 200ms);
  EXPECT_EQ(app.text(".status-msg"), "Cancelled.");
  EXPECT_EQ(queue("fr"), Texts{"my-first-post.md"});
  EXPECT_FALSE(app.exists(".notice"));
}

// The unanswered request keeps the generation running while another post is opened. Finishing must
// then save the new post without taking over the editor.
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
  ASSERT_TRUE(pump_until(app, [&] { return !app.exists(".generation-progress"); }));
  EXPECT_EQ(queue("fr"), (Texts{"my-first-post.md", "older.md"}));
  EXPECT_EQ(app.value(".md-editor"), "---\ntitle: \"Older\"\n---\nOld body")
      << "the post being edited stays open";

  // The result's "Open" shows the new post, in the list of its language.
  EXPECT_EQ(app.text(".notice-text"), "Saved: my-first-post.md");
  // Until this click the new post was only saved, not opened, so the editor check above and the
  // one below look at different posts.
  app.click(".notice-action", "Open");
  EXPECT_EQ(app.text(".post-item.selected .post-item-title"), "My first post");
  EXPECT_NE(app.value(".md-editor").find("Body."), std::string::npos);
}

// Replies are given one at a time, so the status and the button can be read while each request is
// still waiting.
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
  // The line breaks on both sides pin the whole line. The address ends in the saved file's name
  // without .md, which is why the post has to exist before the teasers are asked for.
  EXPECT_NE(prompt.find("\nURL: https://carnet.example/en/blog/my-first-post\n"), std::string::npos)
      << prompt;

  provider.answer_text(R"({"linkedin": "In text", "twitter": "X text"})");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Saved: my-first-post.md + social posts");
  EXPECT_EQ(queue("en"), (Texts{"my-first-post.md", "my-first-post.social.json"}));

  // The list starts on French and this post was written for EN, so its row can be clicked only
  // after changing tab.
  app.click(".panel-left .tab", "EN");
  app.click(".post-item-title", "My first post");
  EXPECT_EQ(app.texts(".social-card-body"), (Texts{"In text", "X text"}));
  EXPECT_EQ(app.text(".preview-meta .status-badge"), "draft");
}

TEST_F(BlogGenerationTest, FailedTeasersKeepThePost) {
  // One reply is a success whose content is prose instead of JSON, the other an HTTP error. The
  // rounds share one app and one title, so their order matters: the second finds my-first-post.md
  // taken and saves my-first-post-2.md.
  struct Case {
    FakeProvider::Reply reply;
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
    // Both replies are queued before the click and used in order: the first becomes the post, the
    // second answers the teasers request.
    provider.answer_text("Body.");
    provider.answer(c.reply);
    app.click(".btn-generate");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app.text(".status-msg"), c.status);
  }
  // "-2.md" comes first because '-' sorts before '.'. Neither post has a .social.json beside it.
  EXPECT_EQ(queue("fr"), (Texts{"my-first-post-2.md", "my-first-post.md"}));
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"My first post", "My first post"}));
}

// The parts are joined with no tidying: a site address ending in a slash gives "//fr", an empty
// one leaves a path starting at "/fr", and "a.md.md" loses both endings.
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
}  // namespace quillmoor::test
