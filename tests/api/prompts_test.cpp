/*
 * Checks the prompts built for blog posts, teasers, company page posts and translations, and how
 * the replies become text or a pair of posts. The first tests call the builders and parsers
 * directly on literal strings. The fixture tests then run whole generation calls over a real
 * transport: they set the fake provider's answer, run the task on the executor, and compare the
 * result and the recorded request. Those requests are compared with the builders' own output, so
 * the exact wording is pinned only by the direct tests.
 */
#include "api/prompts.h"

#include <gtest/gtest.h>

#include "api/curl_transport.h"
#include "support/executor.h"
#include "support/fake_provider.h"

namespace quillmoor::test {
namespace {

// Only the exact string "fr" selects French; "FR", " fr", "de" and "" all give English. The
// joining space is added even after an empty project prompt, which leaves a leading space, and the
// project prompt is not trimmed.
TEST(BlogPostPrompts, JoinTheProjectPromptAndTheLanguageWithOneSpace) {
  const struct {
    const char* system_prompt;
    const char* lang;
    const char* system;
  } rows[] = {
      {"You are an expert.", "fr", "You are an expert. Write entirely in French."},
      {"You are an expert.", "en", "You are an expert. Write entirely in English."},
      {"You are an expert.", "FR", "You are an expert. Write entirely in English."},
      {"You are an expert.", "", "You are an expert. Write entirely in English."},
      {"You are an expert.", " fr", "You are an expert. Write entirely in English."},
      {"", "fr", " Write entirely in French."},
      {"Trailing \n", "de", "Trailing \n Write entirely in English."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(blog_post_prompts(row.system_prompt, "T", "S", row.lang).system, row.system);
}

// Nothing is escaped or trimmed: quotes in the title stay bare inside the surrounding quotes, and
// the summary keeps its outer spaces and its line break. Empty values leave their labels in place.
TEST(BlogPostPrompts, InsertTitleAndSummaryVerbatim) {
  EXPECT_EQ(blog_post_prompts("p", "Say \"hi\"", "  line one\nline two ", "fr").user,
            "Write a blog post with this title: \"Say \"hi\"\"\nSummary / angle:   line one\n"
            "line two \n\nOutput ONLY the markdown body (no frontmatter). Start directly with the "
            "first paragraph. Structure: intro, 3-4 sections with ## headings, a conclusion. Aim "
            "for ~600-800 words.");
  EXPECT_EQ(blog_post_prompts("p", "", "", "en").user,
            "Write a blog post with this title: \"\"\nSummary / angle: \n\nOutput ONLY the "
            "markdown body (no frontmatter). Start directly with the first paragraph. Structure: "
            "intro, 3-4 sections with ## headings, a conclusion. Aim for ~600-800 words.");
}

// The braces in the title show that inserted values are not themselves treated as placeholders.
// The two keys named in the requested object are the ones parse_social_posts requires, so renaming
// one means changing both sides.
TEST(SocialPostsPrompts, AskForTheJsonPairInTheChosenLanguage) {
  const Prompts prompts =
      social_posts_prompts("Mon {titre}", "Résumé", "https://example.com/fr/blog/mon-titre", "fr");
  EXPECT_EQ(prompts.system,
            "You generate social media posts to promote blog articles. Write in French. Be "
            "concise, engaging, and professional. Do NOT use hashtags excessively — max 3 for "
            "LinkedIn, max 2 for Twitter/X.");
  EXPECT_EQ(prompts.user,
            "Generate social media teasers for this blog post:\nTitle: \"Mon {titre}\"\n"
            "Summary: Résumé\nURL: https://example.com/fr/blog/mon-titre\n\n"
            "Reply with ONLY a JSON object (no markdown fences, no extra text):\n"
            "{\"linkedin\": \"...\", \"twitter\": \"...\"}\n\n"
            "LinkedIn: 2-3 sentences, professional tone, include the URL at the end.\n"
            "Twitter/X: max 250 chars (leave room for the URL), punchy, include the URL.");
  for (const char* lang : {"en", "Fr", ""}) {
    // Searching with the spaces and full stop included matches the whole language sentence and its
    // separation from its neighbours, without repeating the full prompt.
    EXPECT_NE(social_posts_prompts("t", "s", "u", lang).system.find(" Write in English. "),
              std::string::npos)
        << lang;
  }
}

// No project prompt is taken here: the system text is fixed apart from the language. The line
// break in the angle is kept, so key points can be passed as a list.
TEST(LinkedInPostPrompts, SpeakForTheCompanyPageInTheChosenLanguage) {
  const Prompts fr = linkedin_post_prompts("Quillmoor \"Pro\"", "Gain de temps\n- rapide", "fr");
  EXPECT_EQ(fr.system,
            "You write LinkedIn posts for a company page promoting Korvane's products. Write "
            "entirely in French. Professional but engaging tone, concrete value proposition, no "
            "corporate fluff. Max 3 hashtags. 4-8 short paragraphs/lines, easy to skim.");
  EXPECT_EQ(fr.user,
            "Write a LinkedIn post about: \"Quillmoor \"Pro\"\"\nAngle / key points: Gain de "
            "temps\n- rapide\n\nOutput ONLY the post text, ready to publish (no markdown "
            "headers, no frontmatter).");
  EXPECT_NE(linkedin_post_prompts("t", "a", "en").system.find(" Write entirely in English. "),
            std::string::npos);
}

// The file goes in last, after a blank line, with its front matter, braces, code fence and final
// newline untouched.
TEST(TranslationPrompts, SendTheWholeFileUnderTheProjectPromptInTheTargetLanguage) {
  const std::string file = "---\ntitle: \"Bonjour {x}\"\n---\n\n## Titre\n\n```sh\nls\n```\n";
  const Prompts en = translation_prompts("You write.", file, "en");
  // The system part equals that of a blog post in the target language. Title and summary only
  // matter for the user part, so they can be empty here.
  EXPECT_EQ(en.system, blog_post_prompts("You write.", "", "", "en").system);
  EXPECT_EQ(en.user,
            "Translate this blog post file into English. Keep the translation faithful: keep the "
            "Markdown structure, links, code and front matter keys as they are, and translate the "
            "values of title and description. Reply with ONLY the whole translated file, front "
            "matter included (no markdown fences, no extra text).\n\n" +
                file);
  const Prompts fr = translation_prompts("You write.", "Hello", "fr");
  EXPECT_EQ(fr.system, "You write. Write entirely in French.");
  EXPECT_TRUE(fr.user.starts_with("Translate this blog post file into French. ")) << fr.user;
}

// The reply is trimmed first, then the first and last lines are dropped if they are fences, along
// with the line breaks next to them. Inner fences stay: the js block keeps its own closing line
// because only the very last fence counts. A missing closing fence, words before the opening one,
// or a reply on a single line leave the trimmed text as it is.
TEST(StripCodeFence, TakesTheLinesBetweenAnOpeningAndAClosingFence) {
  const struct {
    std::string reply;
    std::string text;
  } rows[] = {
      {"```markdown\n---\ntitle: A\n---\nBody\n```\n", "---\ntitle: A\n---\nBody"},
      {"\n```\n---\n---\nB\n```", "---\n---\nB"},
      {"```md\nText with ```code``` inside\n```", "Text with ```code``` inside"},
      {"```\nB\n```js\nx\n```\n```", "B\n```js\nx\n```"},  // only the outer fence goes
      {"  ---\ntitle: A\n---\nBody  \n", "---\ntitle: A\n---\nBody"},
      {"```markdown\nunclosed", "```markdown\nunclosed"},
      {"```one line```", "```one line```"},
      {"Here:\n```\nB\n```", "Here:\n```\nB\n```"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(strip_code_fence(row.reply), row.text) << row.reply;
}

// Works by characters, not lines, unlike strip_code_fence: the line breaks inside the fence stay,
// and "```json```" gives an empty string. Three backticks alone cannot be both the opening and the
// closing fence, so they are returned whole, while six give "". With the tag in capitals only the
// backticks go and JSON remains in the result.
TEST(ExtractSocialJson, StripsAFenceOnlyWhenItIsClosed) {
  const struct {
    std::string reply;
    std::string json;
  } rows[] = {
      {"```json\n{\"a\":1}\n```", "\n{\"a\":1}\n"},
      {"```\n{\"a\":1}\n```", "\n{\"a\":1}\n"},
      {"  \n {\"a\":1} \t\n", "{\"a\":1}"},
      {"\u00A0\u2003{\"a\":1}\u3000\u2029", "{\"a\":1}"},  // Unicode white space is trimmed too
      {"```json\n{\"a\":1}", "```json\n{\"a\":1}"},        // no closing fence: the whole reply
      {"```JSON\n{\"a\":1}\n```", "JSON\n{\"a\":1}\n"},    // capitals are not the json tag
      {"Here it is: ```json {} ```", "Here it is: ```json {} ```"},
      {"```json```", ""},
      {"```", "```"},
      {"``````", ""},
      {"", ""},
      {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},  // a byte order mark is not white space
  };
  for (const auto& row : rows) EXPECT_EQ(extract_social_json(row.reply), row.json) << row.reply;
}

TEST(ParseSocialPosts, AcceptsTheObjectWithBothTextsAndNothingElseAround) {
  const struct {
    std::string json;
    SocialPosts posts;
  } rows[] = {
      {R"({"linkedin": "L", "twitter": "T"})", {"L", "T"}},
      {" \t\r\n{\"twitter\":\"T\",\"linkedin\":\"L\"}\n ", {"L", "T"}},
      {R"({"linkedin":"","twitter":" t "})", {"", " t "}},
      {R"({"linkedin":"L\n\u00e9\"","twitter":"T","hashtags":["#a"],"x":{"linkedin":1},"x":2})",
       {"L\n\u00e9\"", "T"}},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_social_posts(row.json);
    // The parser's cause is printed because a failed row ends the test at this point.
    ASSERT_TRUE(parsed) << row.json << ": " << parsed.error().cause;
    EXPECT_EQ(*parsed, row.posts) << row.json;
  }
}

// A repeated key is refused even when both values are equal. JSON's own white space is narrower
// than what extract_social_json trims: a no-break space in front fails here but would be removed
// by that earlier step, while a byte order mark gets through the extraction and fails here.
TEST(ParseSocialPosts, RejectsAnythingElseWithOneMessage) {
  const char* rows[] = {
      R"({"linkedin":"L"})",
      R"({"twitter":"T"})",
      R"({"linkedin":"L","linkedin":"M","twitter":"T"})",
      R"({"linkedin":"L","twitter":"T","twitter":"T"})",
      R"({"linkedin":1,"twitter":"T"})",
      R"({"linkedin":"L","twitter":null})",
      R"({"linkedin":["L"],"twitter":"T"})",
      R"({"linkedin":{"text":"L"},"twitter":"T"})",
      R"(["L","T"])",
      R"("L")",
      "null",
      "",
      "Here you go: {\"linkedin\":\"L\",\"twitter\":\"T\"}",
      "{\"linkedin\":\"L\",\"twitter\":\"T\"} Hope this helps!",
      "{\"linkedin\":\"L\",\"twitter\":\"T\"}{}",
      "\xEF\xBB\xBF{\"linkedin\":\"L\",\"twitter\":\"T\"}",
      "\u00A0{\"linkedin\":\"L\",\"twitter\":\"T\"}",
      "JSON\n{\"linkedin\":\"L\",\"twitter\":\"T\"}\n",
      "{\"linkedin\":\"L\xFF\",\"twitter\":\"T\"}",
      R"({"linkedin":"L","twitter":"T",})",
  };
  for (const char* json : rows) {
    const auto parsed = parse_social_posts(json);
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error().text, "Failed to parse social posts JSON from LLM response");
    // The message is shared by all rows, so the cause is the only place that can tell one from
    // another.
    EXPECT_FALSE(parsed.error().cause.empty()) << json;
  }
}

// Chains the two steps. The line breaks that extraction leaves inside a fence do no harm, since
// the parser accepts white space around the object. Words outside the object, or a fence left in
// place, reach the parser and make it fail.
TEST(SocialReply, ExtractedThenParsedAsTheTeaserFlowDoes) {
  const std::string object = R"({"linkedin":"L","twitter":"T"})";
  const struct {
    std::string reply;
    bool parsed;
  } rows[] = {
      {"```json\n" + object + "\n```", true},
      {"```\n" + object + "\n```", true},
      {"\n  " + object + "  \n", true},
      {"```json\n" + object, false},            // no closing fence
      {"```JSON\n" + object + "\n```", false},  // JSON stays in front of the object
      {"Here are your posts:\n" + object, false},
      {object + "\nLet me know!", false},
  };
  for (const auto& row : rows) {
    const auto posts = parse_social_posts(extract_social_json(row.reply));
    EXPECT_EQ(posts.has_value(), row.parsed) << row.reply;
    // Rows expected to fail have no value to compare, and reading one would be invalid.
    if (posts) {
      EXPECT_EQ(*posts, (SocialPosts{"L", "T"}));
    }
  }
}

// The generation calls over the real transport, against a fake provider.
class GenerateTest : public ::testing::Test {
 protected:
  // The parameter hides the member of the same name, hence this->provider for the fake server.
  // Both kinds of provider are pointed at that one server. get() passes no ownership, so the
  // fixture's transport has to outlive the call.
  LlmConnection via(Provider provider) const {
    return {.transport = transport.get(),
            .provider = provider,
            .base_url = this->provider.base_url(),
            .key = "k"};
  }

  // The system and user prompts of the last request.
  Prompts sent() const {
    // back() needs at least one recorded request, so call this only after a generation call has
    // run.
    const auto requests = provider.requests();
    return {requests.back().system, requests.back().user};
  }

  // Order matters: the transport is created from the executor, so the executor must be declared
  // first. Members are destroyed in reverse, which also keeps the executor alive until the fixture
  // has let go of the transport.
  QueueExecutor executor;
  // value() throws if creation failed, so the test body does not start without a transport.
  std::shared_ptr<CurlTransport> transport = CurlTransport::create(executor).value();
  FakeProvider provider;
};

TEST_F(GenerateTest, BlogPostSendsItsPromptsAndReturnsTheReplyUnchanged) {
  provider.answer_text("  ## Intro\n\nBody  \n");
  const auto body = run_task(
      executor, generate_blog_post(via(Provider::DeepSeek), "Be brief.", "Title", "Angle", "fr"));
  // Two layers are checked: the outer one says that run_task produced a result, the inner one that
  // the generation succeeded. The text itself is therefore behind two dereferences.
  ASSERT_TRUE(body && *body);
  EXPECT_EQ(**body, "  ## Intro\n\nBody  \n");
  EXPECT_EQ(sent(), blog_post_prompts("Be brief.", "Title", "Angle", "fr"));
}

TEST_F(GenerateTest, LinkedInPostSendsItsPrompts) {
  provider.answer_text("Post");
  const auto post =
      run_task(executor, generate_linkedin_post(via(Provider::DeepSeek), "Topic", "Angle", "en"));
  ASSERT_TRUE(post && *post);
  EXPECT_EQ(**post, "Post");
  EXPECT_EQ(sent(), linkedin_post_prompts("Topic", "Angle", "en"));
}

// A translation passes through the fence removal, whereas a blog post reply comes back with even
// its outer spaces.
TEST_F(GenerateTest, TranslationSendsItsPromptsAndDropsAFence) {
  provider.answer_text("```markdown\n---\ntitle: Hello\n---\nBody\n```");
  const auto text = run_task(executor, translate_post(via(Provider::DeepSeek), "Be faithful.",
                                                      "---\ntitle: Bonjour\n---\nCorps", "en"));
  ASSERT_TRUE(text && *text);
  EXPECT_EQ(**text, "---\ntitle: Hello\n---\nBody");
  EXPECT_EQ(sent(), translation_prompts("Be faithful.", "---\ntitle: Bonjour\n---\nCorps", "en"));
}

// The reply needs both steps: the outer line breaks and the json fence are taken off, then the
// object is parsed into the two texts.
TEST_F(GenerateTest, SocialPostsReadsAFencedReply) {
  provider.answer_text("\n```json\n{\"linkedin\": \"Lisez\", \"twitter\": \"À lire\"}\n```\n");
  const auto posts = run_task(executor, generate_social_posts(via(Provider::DeepSeek), "T", "S",
                                                              "https://x/fr/blog/t", "fr"));
  ASSERT_TRUE(posts && *posts);
  EXPECT_EQ(**posts, (SocialPosts{"Lisez", "À lire"}));
  EXPECT_EQ(sent(), social_posts_prompts("T", "S", "https://x/fr/blog/t", "fr"));
}

// Both failures arrive in the same result type and differ by their text. The first request
// succeeds but its reply has "Sure!" before the object, so the parser refuses it.
TEST_F(GenerateTest, SocialPostsTellsAFailedRequestFromAnUnusableReply) {
  provider.answer_text("Sure! {\"linkedin\": \"L\", \"twitter\": \"T\"}");
  auto unusable =
      run_task(executor, generate_social_posts(via(Provider::DeepSeek), "T", "S", "u", "en"));
  ASSERT_TRUE(unusable);
  ASSERT_FALSE(*unusable);
  EXPECT_EQ(unusable->error().text, "Failed to parse social posts JSON from LLM response");

  // The new answer applies to the next request. A 401 ends the call with the status error, before
  // the reply would be read as posts, and the text names the provider chosen for this second call.
  provider.answer({.status = 401, .content_type = "text/plain", .body = "no"});
  auto refused =
      run_task(executor, generate_social_posts(via(Provider::Claude), "T", "S", "u", "en"));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().text, "Claude error 401 Unauthorized: no");
}

}  // namespace
}  // namespace quillmoor::test
