// The LinkedIn generation's own steps: the fixed prompts it sends, and the saved post in the
// preview. What it shares with the blog generation is in generation_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/llm_client.h"
#include "api/prompts.h"
#include "workspace_llm_test.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

constexpr const char* kTopic = "Mergelo — automated PR review";
constexpr const char* kReply = "Meet Mergelo.\n\nIt reviews your pull requests.\n#devtools";

class LinkedInGenerationTest : public WorkspaceLlmTest {
 protected:
  LinkedInGenerationTest() : WorkspaceLlmTest(kLinkedInWorkspace) {}
};

TEST_F(LinkedInGenerationTest, SendsTheFixedPromptsOfTheLanguageAndShowsThePostAsAnswered) {
  start(false);
  fill_form(kTopic, "EN");
  provider.answer_text(kReply);
  app.click(".btn-generate");
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(app.text(".status-msg"), "Saved: mergelo-automated-pr-review.md");

  // What went to the provider: the fixed LinkedIn prompts for English, with the key.
  const auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].http.path, "/v1/messages");
  EXPECT_EQ(requests[0].http.header("x-api-key"), kKey);
  const Prompts prompts = linkedin_post_prompts(kTopic, kAngle, "en");
  EXPECT_EQ(
      requests[0].http.body,
      chat_request(Provider::Claude, provider.base_url(), kKey, prompts.system, prompts.user).body);

  app.click(".panel-left .tab", "EN");
  app.click(".panel-left .post-item");
  EXPECT_EQ(app.text(".social-card-body"), kReply);
  EXPECT_EQ(app.text(".preview-lang-badge"), "EN");
}

}  // namespace
}  // namespace quillmoor::test
