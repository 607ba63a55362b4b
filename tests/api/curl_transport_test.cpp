// The client over the real libcurl transport, against loopback servers.

#include "api/curl_transport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "api/llm_client.h"
#include "api/prompts.h"
#include "support/environment.h"
#include "support/executor.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

using namespace std::chrono_literals;

// Runs the LLM client's calls through a real libcurl transport against servers on the loopback
// interface, and checks both what went over the wire and what the caller got back. The fixture
// keeps the base URLs in an in-memory environment that is read each time a connection is built, so
// a test redirects the client before it makes the call. Completion depends on the executor being
// run, so tests wait by pumping it until a condition holds. To show that nothing is delivered,
// they pump it for a fixed time and then look at a flag or counter.
constexpr const char* k_deepseek_reply =
    R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Bonjour ✓"}}]})";
constexpr const char* k_claude_reply = R"({"content":[{"type":"text","text":"Hello / hi"}]})";

std::string reply_for(Provider provider) {
  return provider == Provider::Claude ? k_claude_reply : k_deepseek_reply;
}

// Members are destroyed in reverse order, so the server and the transport go before the executor
// the transport was created with. Moving `executor` below `transport` would hand `create` an
// object not yet constructed.
class LlmOverHttp : public ::testing::Test {
 protected:
  // Affects only connections built afterwards, since `connection` looks the URL up when it is
  // called. Both providers are redirected to the same server.
  void point_at(const std::string& base_url) {
    m_environment.variables["QUILLMOOR_DEEPSEEK_BASE_URL"] = base_url;
    // The Anthropic base carries a trailing slash: the path still gets exactly one.
    m_environment.variables["QUILLMOOR_ANTHROPIC_BASE_URL"] = base_url + "/";
  }

  // The connection holds a bare pointer to `over`, so the transport has to stay alive for as long
  // as a call uses the connection.
  LlmConnection connection(HttpTransport& over, Provider provider, std::string key) const {
    return {.transport = &over,
            .provider = provider,
            .base_url = provider_base_url(provider, m_environment),
            .key = std::move(key)};
  }

  // The default prompts are repeated literally in the header order test, which rebuilds the
  // expected body from them; change both together.
  Result<std::string> call(Provider provider, std::string key = "sk-test",
                           std::string system = "You write.", std::string user = "Write.") {
    return call_over(*transport, provider, std::move(key), std::move(system), std::move(user));
  }

  Result<std::string> call_over(HttpTransport& over, Provider provider, std::string key,
                                std::string system = "s", std::string user = "u") {
    // Two results are nested here: the outer one is empty when the task did not finish, the inner
    // one is the call's own outcome. An unfinished call is turned into an ordinary failure, so
    // callers check one level only.
    auto result = run_task(executor, chat(connection(over, provider, std::move(key)),
                                          std::move(system), std::move(user)));
    if (!result) return fail("the call never finished");
    return *result;
  }

  QueueExecutor executor;
  std::shared_ptr<CurlTransport> transport = CurlTransport::create(executor).value();
  std::unique_ptr<LoopbackServer> server = LoopbackServer::http();

  void SetUp() override { point_at(server->base_url()); }

 private:
  Environment m_environment;
};

TEST_F(LlmOverHttp, SendsEachProvidersRequestAsBuiltWithOneContentType) {
  const struct {
    Provider provider;
    const char* path;
    std::vector<std::pair<std::string, std::string>> headers;
  } rows[] = {
      {Provider::DeepSeek,
       "/chat/completions",
       {{"Authorization", "Bearer sk-test"}, {"Content-Type", "application/json"}}},
      {Provider::Claude,
       "/v1/messages",
       {{"x-api-key", "sk-test"},
        {"anthropic-version", "2023-06-01"},
        {"Content-Type", "application/json"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(provider_name(row.provider));
    server->set_reply({.body = reply_for(row.provider)});
    // The server is shared by the rows and keeps its requests, so the count is taken relative to
    // this point: 0 before the first row, 1 before the second.
    const auto before = server->received().size();
    const auto result = call(row.provider, "sk-test", "Système / rôle", "Écris « ça »");
    ASSERT_TRUE(result) << shown(result);
    EXPECT_EQ(*result, row.provider == Provider::Claude ? "Hello / hi" : "Bonjour ✓");

    const auto received = server->received();
    ASSERT_EQ(received.size(), before + 1);
    const auto& request = received.back();
    EXPECT_EQ(request.path, row.path);
    // The expected request is built with an empty base URL because only its body is compared. The
    // accented text shows that UTF-8 arrives byte for byte.
    EXPECT_EQ(request.body,
              chat_request(row.provider, "", "sk-test", "Système / rôle", "Écris « ça »").body);
    for (const auto& [name, value] : row.headers) {
      // A value check alone would miss a duplicate. libcurl adds a form Content-Type of its own to
      // a POST unless the caller replaces it, so exactly one must arrive.
      EXPECT_EQ(request.count(name), 1u) << name;
      EXPECT_EQ(request.header(name), value) << name;
    }
    // libcurl can add `Expect: 100-continue` to a POST by itself and then hold the body back until
    // the server agrees.
    EXPECT_EQ(request.count("Expect"), 0u);
  }
}

// The header names of a raw request, in the order they were sent.
std::vector<std::string> header_names(const std::string& raw) {
  std::vector<std::string> names;
  // Cuts at the blank line so that the body is never read as headers. Without a blank line `find`
  // gives npos and the whole text is kept.
  std::istringstream lines(raw.substr(0, raw.find("\r\n\r\n")));
  std::string line;
  std::getline(lines, line);  // the request line
  while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(':')));
  return names;
}

// Content-Length counts bytes, not characters, so "✓" in a body adds 3. A wrong count would leave
// the client waiting for more or cut the body.
std::string raw_response(const std::string& status_line, const std::string& content_type,
                         const std::string& body) {
  return status_line + "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

TEST_F(LlmOverHttp, SendsTheHeadersInTheProvidersOrder) {
  const struct {
    Provider provider;
    std::vector<std::string> ours;
  } rows[] = {
      {Provider::DeepSeek, {"Authorization", "Content-Type"}},
      {Provider::Claude, {"x-api-key", "anthropic-version", "Content-Type"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(provider_name(row.provider));
    // Each row gets its own raw server, hence the new `point_at`. The raw bytes are needed here
    // because the order of the headers is what is compared.
    RawServer raw(raw_response("HTTP/1.1 200 OK", "application/json", reply_for(row.provider)));
    point_at(raw.base_url());
    ASSERT_TRUE(call(row.provider));

    const std::string request = raw.request();
    std::vector<std::string> sent;
    for (const auto& name : header_names(request)) {
      // Drops the three headers libcurl writes itself. Any other addition, such as a User-Agent,
      // stays in `sent` and fails the comparison.
      if (name != "Host" && name != "Accept" && name != "Content-Length") sent.push_back(name);
    }
    EXPECT_EQ(sent, row.ours) << request;
    // Starting the suffix at the blank line proves that the body is all that follows the headers,
    // with nothing before or after it.
    EXPECT_TRUE(request.ends_with(
        "\r\n\r\n" + chat_request(row.provider, "", "sk-test", "You write.", "Write.").body));
  }
}

// The status line says "Go Away", yet the expected message says "Unauthorized"; only the body
// comes from the server's words.
TEST_F(LlmOverHttp, NamesTheStatusFromItsOwnTableNotFromTheServer) {
  RawServer raw(raw_response("HTTP/1.1 401 Go Away", "text/plain", "bad key"));
  point_at(raw.base_url());
  EXPECT_EQ(shown(call(Provider::DeepSeek)), "error: DeepSeek error 401 Unauthorized: bad key");
}

TEST_F(LlmOverHttp, ReportsEachKindOfReplyAsTheClientDefines) {
  const struct {
    Provider provider;
    // The Latin-1 body is split into two literals because a hex escape takes every hex digit after
    // it: "\xE9e" would be read as one oversized character.
    LoopbackServer::Reply reply;
    // Errors start with "error: ", successes with "reply: ". An empty string as content is a
    // success, while null content or no choices is an error. For Claude a first block without text
    // makes the reply empty even when a later block has some. A body cut short leaves nothing
    // after the status text.
    std::string expected;
  } rows[] = {
      {Provider::Claude,
       {.status = 529, .body = R"({"type":"error"})"},
       R"(error: Claude error 529 <unknown status code>: {"type":"error"})"},
      {Provider::DeepSeek,
       {.status = 401, .body = R"({"error":"unauthorized, and more"})", .cut_short = true},
       "error: DeepSeek error 401 Unauthorized: "},
      {Provider::DeepSeek,
       {.status = 400,
        .content_type = "text/plain; charset=ISO-8859-1",
        .body = "Cl\xE9 refus\xE9"
                "e"},
       "error: DeepSeek error 400 Bad Request: Clé refusée"},
      {Provider::DeepSeek,
       {.status = 200, .content_type = "text/html", .body = "<html>maintenance</html>"},
       "error: DeepSeek parse failed"},
      {Provider::Claude,
       {.status = 200, .content_type = "text/html", .body = "<html>maintenance</html>"},
       "error: Claude parse failed"},
      {Provider::DeepSeek, {.body = R"({"choices":[]})"}, "error: Empty DeepSeek response"},
      {Provider::DeepSeek,
       {.body = R"({"choices":[{"message":{"content":null}}]})"},
       "error: Empty DeepSeek response"},
      {Provider::DeepSeek, {.body = R"({"choices":[{"message":{"content":""}}]})"}, "reply: "},
      {Provider::Claude,
       {.body = R"({"content":[{"type":"thinking"},{"type":"text","text":"x"}]})"},
       "error: Empty Claude response"},
      {Provider::Claude,
       {.body = R"({"content":[{"type":"text","text":"  spaced  \n"}]})"},
       "reply:   spaced  \n"},
  };
  for (const auto& row : rows) {
    server->set_reply(row.reply);
    EXPECT_EQ(shown(call(row.provider)), row.expected) << row.reply.body;
  }
}

TEST_F(LlmOverHttp, AKeyWithALineBreakNeverReachesTheServer) {
  for (const Provider provider : {Provider::DeepSeek, Provider::Claude}) {
    // Covers a lone LF, a lone CR, both together, and a break at the very end. Sent as is, the
    // third key would end its header and add an `X-Injected` line.
    for (const char* key : {"sk-a\nb", "sk-a\rb", "sk-a\r\nX-Injected: 1", "sk-\n"}) {
      const auto result = call(provider, key);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text, std::string(provider_name(provider)) + " request failed");
      // "sk-" begins all four keys, so this one search covers each of them.
      EXPECT_EQ(result.error().cause.find("sk-"), std::string::npos) << "the key leaked";
    }
  }
  EXPECT_TRUE(server->received().empty());
  // Without a successful call to the same server, the empty list above could also mean that
  // nothing was listening.
  server->set_reply({.body = k_deepseek_reply});
  EXPECT_TRUE(call(Provider::DeepSeek, "sk-fine"));  // the server was there all along
  EXPECT_EQ(server->received().size(), 1u);
}

TEST_F(LlmOverHttp, APlainHttpRequestToThisMachineNeverGoesThroughAProxy) {
  // A proxy would see the key in the clear; this one would refuse the connection.
  const UnservedPort proxy(UnservedPort::Kind::Refusing);
  // libcurl reads the plain HTTP proxy from the lower-case name only, so an upper-case
  // `HTTP_PROXY` would test nothing.
  const ScopedEnv http_proxy("http_proxy", proxy.base_url());
  const ScopedEnv all_proxy("ALL_PROXY", proxy.base_url());
  // Both spellings are unset so that an exemption for loopback addresses in the machine's own
  // environment cannot make the test pass.
  const ScopedEnv no_proxy("no_proxy", std::nullopt);
  const ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  server->set_reply({.body = k_deepseek_reply});
  EXPECT_TRUE(call(Provider::DeepSeek, "sk-secret"));
  EXPECT_EQ(server->received().size(), 1u);
}

TEST_F(LlmOverHttp, ANetworkFailureIsARequestFailureWithTheReasonKept) {
  const UnservedPort refusing(UnservedPort::Kind::Refusing);
  point_at(refusing.base_url());

  // Bypasses `call` because the whole `RequestError` is examined, including its `failure` and
  // `reason`, and `call` returns a plain `Result`.
  const auto result =
      run_task(executor, chat(connection(*transport, Provider::Claude, "sk-secret"), "s", "u"));
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  const RequestError& error = result->error();
  EXPECT_EQ(error.text, "Claude request failed");
  EXPECT_FALSE(error.cause.empty());
  // The system's own words, fit for a notice: no curl code, no key.
  EXPECT_EQ(error.failure, RequestFailure::Unreachable);
  EXPECT_FALSE(error.reason.empty());
  EXPECT_EQ(error.reason.find("curl error"), std::string::npos) << error.reason;
  EXPECT_EQ(error.reason.find("sk-secret"), std::string::npos) << error.reason;
}

TEST_F(LlmOverHttp, AnAbandonedCallIsAbortedAndItsLateReplyDropped) {
  server->set_reply({.body = k_deepseek_reply});
  // Straight on a transport, and nested the way a generation flow awaits it.
  const LlmConnection deepseek = connection(*transport, Provider::DeepSeek, "sk-test");
  // The lambdas only build the tasks; each is started in the loop, once the server is holding
  // replies back.
  const std::function<Task<RequestResult<std::string>>()> starts[] = {
      [&] { return chat(deepseek, "s", "u"); },
      [&] { return generate_linkedin_post(deepseek, "topic", "angle", "fr"); },
  };
  for (const auto& start : starts) {
    server->hold();
    // The first round leaves two requests behind, the abandoned one and the later call, so the
    // second round starts from 2 and waits for 3.
    const auto before = server->received().size();
    bool finished = false;
    auto task = std::make_unique<Task<RequestResult<std::string>>>(start());
    task->start([&finished] { finished = true; });
    // The request must have reached the server before the task is destroyed, or the test would
    // abandon a call that was never in flight.
    ASSERT_TRUE(executor.run_until([&] { return server->received().size() == before + 1; }));

    task.reset();  // what a view does when it leaves the tree
    server->release();

    // A later call on the same transport completes; the abandoned one never does.
    EXPECT_EQ(shown(call(Provider::DeepSeek)), "reply: Bonjour ✓");
    // The condition is never true, so this just runs the executor for 100 ms, giving a late
    // completion the chance to show up in `finished`.
    executor.run_until([] { return false; }, 100ms);
    EXPECT_FALSE(finished);
  }
}

TEST_F(LlmOverHttp, CancellingAfterCompletionChangesNothing) {
  server->set_reply({.body = k_deepseek_reply});
  std::optional<HttpResult> outcome;
  const Cancel cancel =
      transport->post(chat_request(Provider::DeepSeek, server->base_url(), "k", "s", "u"),
                      [&outcome](HttpResult result) { outcome = std::move(result); });
  ASSERT_TRUE(executor.run_until([&] { return outcome.has_value(); }));
  // The second call checks that cancelling may also be repeated.
  cancel();
  cancel();
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->status, 200);
  EXPECT_EQ((*outcome)->content_type, "application/json");
}

TEST_F(LlmOverHttp, DestroyingTheTransportAbortsWhatIsInFlight) {
  server->hold();
  int calls = 0;
  const Cancel cancel =
      transport->post(chat_request(Provider::Claude, server->base_url(), "k", "s", "u"),
                      [&calls](HttpResult) { ++calls; });
  ASSERT_TRUE(executor.run_until([&] { return server->received().size() == 1; }));
  // The reply is still held back here, so the transport goes away in the middle of a transfer.
  transport.reset();
  server->release();
  executor.run_until([] { return false; }, 100ms);
  cancel();  // a stale cancel outlives its transport harmlessly
  // Zero means the callback is not even told of a failure.
  EXPECT_EQ(calls, 0);
}

// A transport with short limits, so that the limits strike within a test.
class LlmWithinLimits : public LlmOverHttp {
 protected:
  // Limits not named in `limits` keep their defaults. The caller must keep the returned pointer,
  // since a connection does not own its transport.
  std::shared_ptr<CurlTransport> limited(CurlOptions limits) {
    return CurlTransport::create(executor, std::move(limits)).value();
  }
};

TEST_F(LlmWithinLimits, EachLimitEndsTheCallWithItsOwnText) {
  // One chunk is 65,536 bytes, far below the limit of 1,048,576 used below, so the size rows
  // depend on the reply being endless.
  const std::string chunk(64 * 1024, 'x');
  const struct {
    CurlOptions limits;
    LoopbackServer::Reply reply;
    // In the last row the size limit wins over the status: an oversized 401 is reported as
    // TooLarge, not as an Unauthorized error.
    RequestFailure failure;
    const char* expected;
  } rows[] = {
      {{.total_timeout = 300ms},
       {.silent = true},
       RequestFailure::TimedOut,
       "error: the provider did not answer within 300 milliseconds"},
      {{.max_reply_bytes = 1 << 20},
       {.body = chunk, .endless = true},
       RequestFailure::TooLarge,
       "error: the provider's reply is larger than 1 MiB"},
      {{.max_reply_bytes = 1 << 20},
       {.status = 401, .body = chunk, .endless = true},
       RequestFailure::TooLarge,
       "error: the provider's reply is larger than 1 MiB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    server->set_reply(row.reply);
    auto over = limited(row.limits);
    // Taken before the call, so that connections dropped in earlier rows are not counted for this
    // one.
    const auto dropped = server->dropped();
    const auto result =
        run_task(executor, chat(connection(*over, Provider::DeepSeek, "sk-test"), "s", "u"));
    ASSERT_TRUE(result);
    // Comes before the assertion that ends the test, so an unexpected reply is printed first.
    // `error()` is read only after that assertion holds.
    EXPECT_EQ(shown(*result), row.expected);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().failure, row.failure);
    if (row.reply.endless) {
      EXPECT_TRUE(executor.run_until([&] { return server->dropped() == dropped + 1; }))
          << "the endless reply was not cut off";
    }
  }
}

TEST_F(LlmWithinLimits, ASlowReplyOnAMadeConnectionIsNotCutByTheConnectionLimit) {
  auto over = limited({.connect_timeout = 100ms});
  server->set_reply({.body = k_deepseek_reply});
  server->hold();
  bool finished = false;
  auto task = chat(connection(*over, Provider::DeepSeek, "k"), "s", "u");
  task.start([&finished] { finished = true; });
  // A received request proves that the connection was made, so from here on the connect limit must
  // no longer count.
  ASSERT_TRUE(executor.run_until([&] { return server->received().size() == 1; }));
  // Waits 400 ms, four times the connect limit; a limit wrongly applied to the whole call would
  // have struck by then.
  executor.run_until([] { return false; }, 400ms);
  server->release();
  ASSERT_TRUE(executor.run_until([&] { return finished; }));
  EXPECT_EQ(shown(task.result()), "reply: Bonjour ✓");
}

TEST_F(LlmWithinLimits, NoConnectionWithinTheLimitIsAConnectTimeout) {
  // Unlike a refusing port, which fails at once, a silent one leaves the attempt pending until the
  // limit ends it.
  const UnservedPort silent(UnservedPort::Kind::Silent);
  point_at(silent.base_url());
  auto over = limited({.connect_timeout = 200ms});
  const auto result =
      run_task(executor, chat(connection(*over, Provider::DeepSeek, "k"), "s", "u"));
  ASSERT_TRUE(result);
  EXPECT_EQ(shown(*result), "error: could not connect to the provider within 200 milliseconds");
}

TEST_F(LlmWithinLimits, CancellingMidReplyAbortsTheTransfer) {
  server->set_reply({.body = std::string(64 * 1024, 'x'), .endless = true});
  // On an idle machine the loopback fills the usual 16 MiB limit within the wait below,
  // which would end the transfer before the cancel.
  const auto unlimited = limited({.max_reply_bytes = std::size_t{1} << 40});
  int calls = 0;
  const Cancel cancel =
      unlimited->post(chat_request(Provider::DeepSeek, server->base_url(), "k", "s", "u"),
                      [&calls](HttpResult) { ++calls; });
  ASSERT_TRUE(executor.run_until([&] { return server->answered() == 1; }));
  // Lets the body flow for a while, so that the cancel lands in the middle of it.
  executor.run_until([] { return false; }, 50ms);
  cancel();
  // Seen from the server's side: a silent callback alone would not show that the transfer itself
  // had stopped.
  EXPECT_TRUE(executor.run_until([&] { return server->dropped() == 1; }))
      << "the reply kept flowing";
  EXPECT_EQ(calls, 0);
}

TEST_F(LlmOverHttp, TheReplyIsReadOffTheUiThreadBeforeItIsDelivered) {
  server->set_reply({.body = k_deepseek_reply});
  // Written on another thread without a lock, which relies on the reading being over before the
  // result is delivered.
  std::optional<std::thread::id> read_on;
  std::optional<HttpResult> outcome;
  transport->post_reading(
      chat_request(Provider::DeepSeek, server->base_url(), "k", "s", "u"),
      [&read_on](const HttpResult&) { read_on = std::this_thread::get_id(); },
      [&](HttpResult result) {
        EXPECT_TRUE(read_on.has_value()) << "delivered before it was read";
        outcome = std::move(result);
      });
  ASSERT_TRUE(executor.run_until([&] { return outcome.has_value(); }));
  // An empty optional also differs from any thread id, so this line proves something only together
  // with the `has_value` check in the callback.
  EXPECT_NE(read_on, std::this_thread::get_id());
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->body, k_deepseek_reply);
}

class LlmOverHttps : public LlmOverHttp {
 protected:
  // Declared before the certificate and the server, so the folder with the certificate's files is
  // removed after both are gone.
  TempDir folder;
  Certificate certificate = make_self_signed_certificate(folder.path());
  std::unique_ptr<LoopbackServer> secure = LoopbackServer::https(certificate);
};

TEST_F(LlmOverHttps, TalksToAServerTrustedThroughTheCaFile) {
  point_at(secure->base_url());
  // The certificate is self-signed, so the server's own certificate file doubles as the CA file.
  auto trusting = CurlTransport::create(executor, {.ca_file = certificate.cert_file}).value();
  for (const Provider provider : {Provider::DeepSeek, Provider::Claude}) {
    secure->set_reply({.body = reply_for(provider)});
    EXPECT_TRUE(call_over(*trusting, provider, "sk-tls")) << provider_name(provider);
  }
  const auto received = secure->received();
  ASSERT_EQ(received.size(), 2u);
  // Requests are kept in order of arrival, so index 0 is DeepSeek and index 1 is Claude, as in the
  // loop.
  EXPECT_EQ(received[0].header("Authorization"), "Bearer sk-tls");
  EXPECT_EQ(received[1].header("x-api-key"), "sk-tls");

  secure->set_reply({.status = 503, .body = "down"});
  EXPECT_EQ(shown(call_over(*trusting, Provider::Claude, "k")),
            "error: Claude error 503 Service Unavailable: down");
}

TEST_F(LlmOverHttps, RefusesAServerItDoesNotTrust) {
  point_at(secure->base_url());
  // A valid reply is set up so that a wrongly accepted connection would succeed and fail the test.
  secure->set_reply({.body = k_deepseek_reply});
  const auto result = call(Provider::DeepSeek);  // the fixture's transport trusts the system CAs
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "DeepSeek request failed");
  // The handshake fails before any HTTP is sent, so the key in the headers never leaves the
  // client.
  EXPECT_TRUE(secure->received().empty());
}

}  // namespace
}  // namespace quillmoor::test
