// The pure steps of a call: the request it sends and what it makes of the reply.

#include "api/llm_client.h"

#include <gtest/gtest.h>

#include "support/executor.h"

namespace quillmoor::test {
namespace {

TEST(ChatRequest, DeepSeekSendsCompactSortedJsonWithTheBearerKey) {
  const HttpRequest request = chat_request(Provider::DeepSeek, "http://127.0.0.1:9/", "sk-1 ✓",
                                           "Système / rôle", "Écris \"ça\"\n\tmerci");
  EXPECT_EQ(request.url, "http://127.0.0.1:9/chat/completions");
  // The vectors compare element by element, so the order of the headers is part of what is
  // expected.
  EXPECT_EQ(request.headers, (std::vector<HttpHeader>{{"Authorization", "Bearer sk-1 ✓"},
                                                      {"Content-Type", "application/json"}}));
  // In these raw literals \n and \" are two characters each, as JSON writes them. The prompt
  // passed in above held a real newline, tab and quotes, so this also checks the escaping.
  EXPECT_EQ(request.body, R"({"messages":[{"content":"Système / rôle","role":"system"},)"
                          R"({"content":"Écris \"ça\"\n\tmerci","role":"user"}],)"
                          R"("model":"deepseek-chat","temperature":0.75})");
}

// Differs from the other provider in three ways: the key stands bare in its own header without
// "Bearer", the system prompt is a top-level field instead of a first message, and the body
// carries max_tokens but no temperature.
TEST(ChatRequest, ClaudeSendsTheSystemPromptApartAndTheKeyUnchanged) {
  const HttpRequest request =
      chat_request(Provider::Claude, "https://api.anthropic.com", "key", "Sys/tem", "Üser");
  EXPECT_EQ(request.url, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(request.headers, (std::vector<HttpHeader>{{"x-api-key", "key"},
                                                      {"anthropic-version", "2023-06-01"},
                                                      {"Content-Type", "application/json"}}));
  EXPECT_EQ(request.body, R"({"max_tokens":2048,"messages":[{"content":"Üser","role":"user"}],)"
                          R"("model":"claude-sonnet-4-6","system":"Sys/tem"})");
}

// An empty prompt keeps its field with "" as the value; dropping the field would change the shape
// of the request.
TEST(ChatRequest, EmptyPromptsAreSentAsEmptyStrings) {
  EXPECT_EQ(chat_request(Provider::Claude, "http://h", "k", "", "").body,
            R"({"max_tokens":2048,"messages":[{"content":"","role":"user"}],)"
            R"("model":"claude-sonnet-4-6","system":""})");
}

// All slashes at the end of the base are dropped and the path brings its own, so "8080//" plus
// "/chat/completions" has one slash at the seam. A path already in the base, such as /llm, is
// kept.
TEST(JoinUrl, PutsExactlyOneSlashBetweenBaseAndPath) {
  const struct {
    const char* base;
    const char* url;
  } rows[] = {
      {"https://api.deepseek.com", "https://api.deepseek.com/chat/completions"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/chat/completions"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/chat/completions"},
      {"http://127.0.0.1:8080//", "http://127.0.0.1:8080/chat/completions"},
      {"http://proxy.local/llm/", "http://proxy.local/llm/chat/completions"},
  };
  for (const auto& row : rows) EXPECT_EQ(join_url(row.base, "/chat/completions"), row.url);
}

TEST(ProviderBaseUrl, IsThePublicApiUnlessTheEnvironmentNamesAnother) {
  // A variable set to the empty string counts the same as one that is not set: both environments
  // must give the public addresses.
  for (const Environment& unset :
       {Environment{},
        Environment{{{"QUILLMOOR_DEEPSEEK_BASE_URL", ""}, {"QUILLMOOR_ANTHROPIC_BASE_URL", ""}}}}) {
    EXPECT_EQ(provider_base_url(Provider::DeepSeek, unset), "https://api.deepseek.com");
    EXPECT_EQ(provider_base_url(Provider::Claude, unset), "https://api.anthropic.com");
  }
  // An accepted override comes back exactly as written. The slash after port 2 is still there,
  // because removing it is the work of join_url.
  const Environment moved{{{"QUILLMOOR_DEEPSEEK_BASE_URL", "http://127.0.0.1:1"},
                           {"QUILLMOOR_ANTHROPIC_BASE_URL", "http://127.0.0.1:2/"}}};
  EXPECT_EQ(provider_base_url(Provider::DeepSeek, moved), "http://127.0.0.1:1");
  EXPECT_EQ(provider_base_url(Provider::Claude, moved), "http://127.0.0.1:2/");
}

TEST(ProviderBaseUrl, PlainHttpIsAcceptedOnlyForLoopbackHosts) {
  const struct {
    const char* url;
    bool accepted;
  } rows[] = {
      {"https://api.deepseek.com", true},
      {"HTTPS://proxy.example:8443/llm/", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.255.0.9/", true},
      {"http://localhost:1/v1", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:8080/", true},
      {"http://example.com", false},
      {"http://example.com:80/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://localhost@example.com/", false},
      {"http://127.0.0.256/", false},
      {"http://127.0.0/", false},
      {"http://[::2]/", false},
      {"http://localhost:80x/", false},
      {"http://", false},
      {"https://", false},
      {"ftp://127.0.0.1/", false},
      {"127.0.0.1:8080", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_acceptable_base_url(row.url), row.accepted) << row.url;
    // Each URL is also tried as an override, which ties the two functions together: a refused
    // value raises no error here, it makes provider_base_url fall back to the public address.
    const Environment env{{{"QUILLMOOR_DEEPSEEK_BASE_URL", row.url}}};
    EXPECT_EQ(provider_base_url(Provider::DeepSeek, env),
              row.accepted ? row.url : "https://api.deepseek.com")
        << row.url;
  }
}

// Separates two failures. Text that is not JSON, including "" and an object with trailing words,
// gives "parse failed"; valid JSON without a string at the expected path, such as [] or a null
// content, gives "Empty ... response". Only the first array element is read: a text block after a
// tool_use block is not looked for. An empty string at the right path is still a reply.
TEST(ReplyText, FollowsTheProvidersPathToAString) {
  const struct {
    Provider provider;
    std::string body;
    std::string expected;
  } rows[] = {
      {Provider::DeepSeek, R"({"choices":[{"message":{"content":"Hi ","role":"assistant"}}]})",
       "reply: Hi "},
      {Provider::DeepSeek, R"({"choices":[{"message":{"content":""}}]})", "reply: "},
      {Provider::DeepSeek,
       R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})", "reply: a"},
      {Provider::DeepSeek, R"({"choices":[]})", "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({"choices":[{"message":{"content":null}}]})",
       "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({"choices":[{"message":{"content":42}}]})",
       "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({"choices":{"0":{"message":{"content":"x"}}}})",
       "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({"choices":["x"]})", "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({})", "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"([])", "error: Empty DeepSeek response"},
      {Provider::DeepSeek, R"({"content":[{"text":"claude-shaped"}]})",
       "error: Empty DeepSeek response"},
      {Provider::DeepSeek, "<html><body>Bad gateway</body></html>", "error: DeepSeek parse failed"},
      {Provider::DeepSeek, "", "error: DeepSeek parse failed"},
      {Provider::DeepSeek, R"({"choices":[]} trailing)", "error: DeepSeek parse failed"},
      {Provider::Claude, R"({"content":[{"type":"text","text":"Bonjour"}]})", "reply: Bonjour"},
      {Provider::Claude, R"({"content":[{"type":"text","text":""}]})", "reply: "},
      {Provider::Claude,
       R"({"content":[{"type":"tool_use","id":"t"},{"type":"text","text":"later"}]})",
       "error: Empty Claude response"},
      {Provider::Claude, R"({"content":[]})", "error: Empty Claude response"},
      {Provider::Claude, R"({"content":"text"})", "error: Empty Claude response"},
      {Provider::Claude, R"({"content":[{"text":null}]})", "error: Empty Claude response"},
      {Provider::Claude, "<!doctype html><p>hi</p>", "error: Claude parse failed"},
  };
  // shown() folds success and failure into one string with "reply: " or "error: " in front, so one
  // column can hold both. An error's cause is not part of that string and needs tests of its own.
  for (const auto& row : rows)
    EXPECT_EQ(shown(reply_text(row.provider, row.body)), row.expected) << row.body;
}

TEST(ReplyText, KeepsTheParsersReasonAsTheCause) {
  const auto got = reply_text(Provider::Claude, "<html>");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "Claude parse failed");
  // Only the presence of a cause is checked, which leaves the parser free to word it differently.
  EXPECT_FALSE(got.error().cause.empty());
}

// Builds a response with the usual JSON content type and no body error, so that a row names only
// what differs. The arguments come as status, body, content type, but the braces below follow the
// field order, where the content type precedes the body.
HttpResponse response(int status, std::string body, std::string content_type = "application/json",
                      std::optional<std::string> body_error = std::nullopt) {
  return {status, std::move(content_type), std::move(body), std::move(body_error)};
}

// Statuses 200 to 299 go on to the JSON step; 199 and 300 mark the edges and become status errors
// with the body appended. A 204 has an empty body, so it passes the status check and then fails to
// parse. In the 429 row the single byte EA is decoded by the charset in the content type and comes
// out as a UTF-8 ê. A body that could not be read leaves nothing after the colon for a 401, and a
// parse failure for a 200.
TEST(ChatReply, TurnsEveryOutcomeIntoTheReplyOrOneOfFourErrors) {
  const struct {
    Provider provider;
    HttpResult outcome;
    std::string expected;
  } rows[] = {
      {Provider::DeepSeek, response(200, R"({"choices":[{"message":{"content":"x"}}]})"),
       "reply: x"},
      {Provider::Claude, response(299, R"({"content":[{"text":"y"}]})"), "reply: y"},
      {Provider::DeepSeek, fail("Couldn't connect (curl error 7)"),
       "error: DeepSeek request failed"},
      {Provider::Claude, fail("SSL peer certificate was not OK"), "error: Claude request failed"},
      {Provider::DeepSeek, response(401, R"({"error":{"message":"Authentication Fails"}})"),
       R"(error: DeepSeek error 401 Unauthorized: {"error":{"message":"Authentication Fails"}})"},
      {Provider::Claude, response(529, R"({"type":"error"})"),
       R"(error: Claude error 529 <unknown status code>: {"type":"error"})"},
      {Provider::DeepSeek, response(401, "", "text/plain", "Transferred a partial file"),
       "error: DeepSeek error 401 Unauthorized: "},
      {Provider::DeepSeek, response(429, "Trop de requ\xEAtes", "text/plain; charset=iso-8859-1"),
       "error: DeepSeek error 429 Too Many Requests: Trop de requêtes"},
      {Provider::Claude, response(302, ""), "error: Claude error 302 Found: "},
      {Provider::Claude, response(199, "early"),
       "error: Claude error 199 <unknown status code>: early"},
      {Provider::Claude, response(300, "x"), "error: Claude error 300 Multiple Choices: x"},
      {Provider::DeepSeek, response(200, "", "application/json", "Transferred a partial file"),
       "error: DeepSeek parse failed"},
      {Provider::DeepSeek, response(204, ""), "error: DeepSeek parse failed"},
      {Provider::Claude, response(200, "<html>Gateway</html>", "text/html"),
       "error: Claude parse failed"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(shown(chat_reply(row.provider, row.outcome)), row.expected);
}

// The curl wording must stay out of text, which is the same for each plain transport failure, and
// remain readable in cause.
TEST(ChatReply, KeepsTheTransportReasonAsACauseOnly) {
  const auto got = chat_reply(Provider::DeepSeek, fail("Could not resolve host (curl error 6)"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "DeepSeek request failed");
  EXPECT_EQ(got.error().cause, "Could not resolve host (curl error 6)");
}

// The failure kind comes from two sources: for a response, 401 and 403 mean a rejected key while
// 404 and 500 are Other; for a transport error, the kind it already carries is passed on.
TEST(ChatReply, TellsARejectedKeyAndAnUnreachableProviderFromOtherFailures) {
  // The third argument is what comes out as reason. The text of this Error does not: an
  // unreachable provider gets the general "DeepSeek request failed".
  const RequestError refused(Error("Failed to connect (curl error 7)"), RequestFailure::Unreachable,
                             "Failed to connect: refused");
  // Unlike the unreachable case, the timeouts and the size limit keep their own text in the result
  // and leave reason empty.
  const RequestError slow(Error("the provider did not answer within 10 minutes", "timeout"),
                          RequestFailure::TimedOut);
  const RequestError huge(Error("the provider's reply is larger than 16 MiB", "write"),
                          RequestFailure::TooLarge);
  const RequestError unconnected(
      Error("could not connect to the provider within 30 seconds", "timeout"),
      RequestFailure::ConnectTimeout);
  const struct {
    HttpResult outcome;
    RequestFailure failure;
    std::string text;
    std::string reason;
  } rows[] = {
      {response(401, "no"), RequestFailure::KeyRejected, "DeepSeek error 401 Unauthorized: no", ""},
      {response(403, "no"), RequestFailure::KeyRejected, "DeepSeek error 403 Forbidden: no", ""},
      {response(404, "no"), RequestFailure::Other, "DeepSeek error 404 Not Found: no", ""},
      {response(500, "no"), RequestFailure::Other, "DeepSeek error 500 Internal Server Error: no",
       ""},
      {std::unexpected(refused), RequestFailure::Unreachable, "DeepSeek request failed",
       "Failed to connect: refused"},
      {std::unexpected(slow), RequestFailure::TimedOut,
       "the provider did not answer within 10 minutes", ""},
      {std::unexpected(huge), RequestFailure::TooLarge,
       "the provider's reply is larger than 16 MiB", ""},
      {std::unexpected(unconnected), RequestFailure::ConnectTimeout,
       "could not connect to the provider within 30 seconds", ""},
  };
  for (const auto& row : rows) {
    // The trace names the row on failure, as the checks below do not print which one they belong
    // to.
    SCOPED_TRACE(row.text);
    const auto got = chat_reply(Provider::DeepSeek, row.outcome);
    // error() may be read only when there is no value, so a wrong success ends the whole test here
    // and the later rows do not run.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().failure, row.failure);
    EXPECT_EQ(got.error().text, row.text);
    EXPECT_EQ(got.error().reason, row.reason);
  }
}

}  // namespace
}  // namespace quillmoor::test
