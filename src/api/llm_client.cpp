/*
 * Turns two prompts into one POST for the chosen provider, and the outcome of that POST into reply
 * text or an error. `chat` builds the request with `chat_request` and gives the transport a reader
 * that runs `chat_reply`; 2xx bodies go on from there to `reply_text`. The reader leaves its
 * result in a heap slot shared with the coroutine, which picks it up once the transport reports
 * completion. `chat` uses the connection's base URL as given, so `provider_base_url` has to be
 * applied before it.
 */
#include "api/llm_client.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/ascii.h"
#include "api/http_status.h"
#include "api/text_decoding.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

using nlohmann::json;

json message(std::string_view role, std::string_view content) {
  json object = json::object();
  object["content"] = content;
  object["role"] = role;
  return object;
}

// Keys come out ascending because json objects are ordered maps. Text that is not valid
// UTF-8 is written with U+FFFD instead of failing the call.
std::string compact(const json& value) {
  // The -1 puts everything on one line without indentation; the `false` leaves non-ASCII
  // characters unescaped.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Null, a non-object and a missing name all give null, so lookups can be nested without checks in
// between. The pointer leads into `value`'s own tree and lives no longer than that.
const json* member(const json* value, const char* name) {
  if (!value || !value->is_object()) return nullptr;
  const auto it = value->find(name);
  return it == value->end() ? nullptr : &*it;
}

// The emptiness test has to come first: `front()` on an empty array is undefined.
const json* first_element(const json* value) {
  if (!value || !value->is_array() || value->empty()) return nullptr;
  return &value->front();
}

bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    // Besides refusing "127..0.1", this keeps `std::stoi` from throwing: it only ever sees one to
    // three digits.
    if (part.empty() || part.size() > 3 ||
        !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int value = std::stoi(std::string(part));
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// The host part of an "http://" URL's authority; its port must be digits.
bool is_loopback_authority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address contains colons itself, so the port is looked for only after the bracket:
  // "[::1]:8080" splits into "::1" and ":8080".
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return false;
    if (host != "::1") return false;
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon);
    if (!equals_ignoring_ascii_case(host, "localhost") && !is_ipv4_loopback(host)) return false;
  }
  if (port.starts_with(':')) port.remove_prefix(1);
  // True for an empty port too, so "localhost" and "localhost:" both pass.
  return std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_acceptable_base_url(std::string_view url) {
  const auto after_scheme = [&](std::string_view scheme) -> std::optional<std::string_view> {
    if (url.size() < scheme.size() ||
        !equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme))
      return std::nullopt;
    return url.substr(scheme.size());
  };
  if (const auto rest = after_scheme("https://")) return !rest->empty() && rest->front() != '/';
  const auto rest = after_scheme("http://");
  if (!rest) return false;
  // The whole authority is checked, user part included, so that "127.0.0.1@host" is refused.
  return is_loopback_authority(rest->substr(0, rest->find_first_of("/?#")));
}

std::string provider_base_url(Provider provider, const Environment& env) {
  const ProviderInfo& info = provider_info(provider);
  const auto chosen = env.non_empty(info.base_url_variable);
  // A refused override is dropped without an error, and the built-in address is used instead.
  if (chosen && is_acceptable_base_url(*chosen)) return std::string(*chosen);
  return info.base_url;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return fmt::format("{}/{}", base, path);
}

// Claude takes the system prompt as a top-level field and the key in `x-api-key`; the other branch
// sends the system prompt as the first message and the key as a bearer token.
HttpRequest chat_request(Provider provider, std::string_view base_url, std::string_view key,
                         std::string_view system, std::string_view user) {
  json body = json::object();
  HttpRequest request;
  if (provider == Provider::Claude) {
    body["max_tokens"] = 2048;
    body["messages"] = json::array({message("user", user)});
    body["model"] = provider_info(provider).model;
    body["system"] = system;
    request.url = join_url(base_url, "/v1/messages");
    request.headers = {{"x-api-key", std::string(key)},
                       {"anthropic-version", "2023-06-01"},
                       {"Content-Type", "application/json"}};
  } else {
    body["messages"] = json::array({message("system", system), message("user", user)});
    body["model"] = provider_info(provider).model;
    body["temperature"] = 0.75;
    request.url = join_url(base_url, "/chat/completions");
    request.headers = {{"Authorization", fmt::format("Bearer {}", key)},
                       {"Content-Type", "application/json"}};
  }
  request.body = compact(body);
  return request;
}

Result<std::string> reply_text(Provider provider, std::string_view body) {
  const char* name = provider_name(provider);
  json document;
  try {
    document = json::parse(body.begin(), body.end());
  } catch (const json::exception& error) {
    return fail(fmt::format("{} parse failed", name), error.what());
  }
  // Follows content[0].text or choices[0].message.content. A break anywhere along the path ends in
  // null, so {"content":[]} becomes "Empty Claude response", while a text of "" counts as a valid
  // reply.
  const json* text =
      provider == Provider::Claude
          ? member(first_element(member(&document, "content")), "text")
          : member(member(first_element(member(&document, "choices")), "message"), "content");
  if (!text || !text->is_string()) return fail(fmt::format("Empty {} response", name));
  // Has to be a copy, since `text` points into `document`, which is destroyed on return.
  return text->get<std::string>();
}

RequestResult<std::string> chat_reply(Provider provider, const HttpResult& outcome) {
  const char* name = provider_name(provider);
  if (!outcome) {
    const RequestError& error = outcome.error();
    switch (error.failure) {
      case RequestFailure::ConnectTimeout:
      case RequestFailure::TimedOut:
      case RequestFailure::TooLarge:
        // Passed on unchanged, because these texts are already worded for the user; the other
        // failures become the cause under a provider-named message, keeping their kind and reason.
        return std::unexpected(error);
      default:
        return std::unexpected(
            RequestError(Error(fmt::format("{} request failed", name), error.text), error.failure,
                         error.reason));
    }
  }
  const HttpResponse& response = *outcome;
  if (response.status < 200 || response.status > 299) {
    // An unreadable error body is reported as empty; the reason stays in the cause.
    const std::string body =
        response.body_error ? std::string() : decode_body(response.body, response.content_type);
    const bool rejected = response.status == 401 || response.status == 403;
    return std::unexpected(
        RequestError(Error(fmt::format("{} error {}: {}", name, status_text(response.status), body),
                           response.body_error.value_or("")),
                     rejected ? RequestFailure::KeyRejected : RequestFailure::Other));
  }
  // The status was 2xx but the body broke off, so there is nothing to parse.
  if (response.body_error) return fail(fmt::format("{} parse failed", name), *response.body_error);
  return reply_text(provider, response.body);
}

namespace {

// The address of a request without any user part of its authority, where a password
// could lie.
std::string url_for_log(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return log_text(url);
  const auto host_at = scheme_end + 3;
  // Bounds the search for '@' to the authority, so one in the path or query is left alone; `min`
  // turns "not found" into the end of the URL.
  const auto authority_end = std::min(url.find_first_of("/?#", host_at), url.size());
  const auto user_end = url.substr(host_at, authority_end - host_at).rfind('@');
  if (user_end == std::string_view::npos) return log_text(url);
  return log_text(fmt::format("{}{}", url.substr(0, host_at), url.substr(host_at + user_end + 1)));
}

// One line per request: where it went, what came back and how long it took; never its
// headers (the key) nor either body.
void log_request(const std::string& url, const HttpResult& outcome,
                 std::chrono::steady_clock::time_point started) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  if (outcome) {
    spdlog::debug("POST {}: {} in {} ms, {} bytes", url, outcome->status, elapsed,
                  outcome->body.size());
  } else {
    spdlog::debug("POST {}: failed in {} ms: {}", url, elapsed, log_text(outcome.error().text));
  }
}

}  // namespace

Task<RequestResult<std::string>> chat(LlmConnection connection, std::string system,
                                      std::string user) {
  HttpRequest request =
      chat_request(connection.provider, connection.base_url, connection.key, system, user);
  // The reply is parsed and decoded where the transport reads it, off the UI thread: a
  // body of many megabytes would otherwise stall the window.
  auto reply = std::make_shared<std::optional<RequestResult<std::string>>>();
  // Captures nothing by reference, so it does not depend on the coroutine's frame. The URL must be
  // taken here, before `request` is moved into the transport below.
  const auto read = [reply, provider = connection.provider, url = url_for_log(request.url),
                     started = std::chrono::steady_clock::now()](const HttpResult& outcome) {
    log_request(url, outcome, started);
    reply->emplace(chat_reply(provider, outcome));
  };
  // Destroying this task while the request runs destroys the Pending, which cancels it.
  co_await Pending<bool>([&](Pending<bool>::Complete complete) {
    // The outcome given to this callback is ignored: `read` has already stored the result, and
    // `true` merely signals that it is there.
    return connection.transport->post_reading(std::move(request), read,
                                              [complete](HttpResult) { complete(true); });
  });
  // Both dereferences rely on the transport running `read` before the completion callback;
  // otherwise the optional would still be empty.
  co_return std::move(**reply);
}

}  // namespace quillmoor
