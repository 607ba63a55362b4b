#pragma once

// The LLM chat client: one system prompt and one user prompt in, the model's reply text
// out, over DeepSeek's chat-completions API or Anthropic's Messages API. Every call is a
// single request of its own: no history, no streaming, no retries; the transport's limits
// bound its time and the size of its reply.
//
// Error texts name the provider ("DeepSeek", "Claude"):
//   "{Name} request failed"          transport failure; the transport's reason is the cause
//   "{Name} error {status}: {body}"  non-2xx reply, e.g. "401 Unauthorized", body decoded
//   "{Name} parse failed"            2xx reply that is not JSON; the parser's reason is the cause
//   "Empty {Name} response"          the reply text is missing or not a string
// A request ended by one of the transport's limits fails with the transport's text
// ("the provider did not answer within 10 minutes"). The failure kind tells a rejected key
// (401 or 403) and an unreachable provider apart from the rest.
// The API key travels only in its header; it is never part of an error or a log line.

#include <string>
#include <string_view>

#include "api/http_transport.h"
#include "core/error.h"
#include "core/task.h"
#include "state/environment.h"
#include "state/model.h"

namespace quillmoor {

// Where a call goes and as whom. The transport must outlive the calls made through it.
struct LlmConnection {
  HttpTransport* transport = nullptr;
  Provider provider = Provider::DeepSeek;
  // The provider's scheme and host (`provider_base_url`).
  std::string base_url;
  std::string key;
};

Task<RequestResult<std::string>> chat(LlmConnection connection, std::string system,
                                      std::string user);

// The pure steps of a call, for tests and fuzzing.

// The provider's scheme and host: its public API, unless QUILLMOOR_DEEPSEEK_BASE_URL or
// QUILLMOOR_ANTHROPIC_BASE_URL names another (a proxy, a loopback test server) that
// `is_acceptable_base_url` accepts.
std::string provider_base_url(Provider provider, const Environment& env);

// Whether the key may be sent to `url`: any host over "https://", and over plain "http://"
// only a loopback one (127.0.0.0/8, [::1] or localhost), where nobody else can read it.
bool is_acceptable_base_url(std::string_view url);

// `base` + `path` with exactly one slash between them, however `base` ends.
std::string join_url(std::string_view base, std::string_view path);

// The request for one call: endpoint, headers in the provider's order, and the compact
// JSON body (keys ascending, UTF-8 unescaped).
HttpRequest chat_request(Provider provider, std::string_view base_url, std::string_view key,
                         std::string_view system, std::string_view user);

// The reply text inside a 2xx body, or "{Name} parse failed" / "Empty {Name} response".
Result<std::string> reply_text(Provider provider, std::string_view body);

// What a call returns for the transport's outcome.
RequestResult<std::string> chat_reply(Provider provider, const HttpResult& outcome);

}  // namespace quillmoor
