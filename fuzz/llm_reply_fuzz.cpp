// What the chat client makes of a provider's reply: reply_text for both providers on a 2xx
// body, and chat_reply on error statuses, which decodes the body with the charset of its
// Content-Type. The reply text, when found, is the string a plain JSON reading finds at the
// provider's path; every error is one of the client's own texts; and every text that may
// reach the user is UTF-8.
//
// An input that starts with "Content-Type:" gives that header in its first line and the
// body after it; any other input is the body, with a Content-Type picked from a list.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/http_transport.h"
#include "api/llm_client.h"
#include "api/text_decoding.h"
#include "fuzz_support.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;
using nlohmann::json;

constexpr std::array<std::string_view, 16> kContentTypes{
    "application/json",
    "application/json; charset=utf-8",
    "text/plain; charset=ISO-8859-1",
    "text/html; charset=windows-1252",
    "text/plain; charset=\"UTF-16\"",
    "text/plain; charset=utf-16le",
    "text/plain; charset=UTF-32BE",
    "text/plain; charset=Shift_JIS",
    "text/plain; charset=ISO-2022-JP",
    "text/plain; charset=GB18030",
    "text/plain; charset=UTF-7",
    "text/plain; charset=SCSU",
    "text/plain; charset=BOCU-1",
    "text/plain; charset=HZ-GB-2312",
    "text/plain; charset=x-no-such-charset",
    "text/plain; charset=ibm-37_P100-1995,swaplfnl"};

// The provider's path to the reply text, walked with plain JSON calls.
std::optional<std::string> expected_text(Provider provider, const json& document) {
  const json* value = &document;
  const auto step = [&](const char* key) {
    if (value && value->is_object() && value->contains(key)) {
      value = &(*value)[key];
    } else {
      value = nullptr;
    }
  };
  const auto first = [&] {
    value = value && value->is_array() && !value->empty() ? &value->front() : nullptr;
  };
  if (provider == Provider::Claude) {
    step("content"), first(), step("text");
  } else {
    step("choices"), first(), step("message"), step("content");
  }
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

void check_reply_text(Provider provider, std::string_view body) {
  const std::string name = provider_name(provider);
  const auto text = reply_text(provider, body);
  std::optional<json> document;
  try {
    document = json::parse(body);
  } catch (const json::exception&) {
  }
  if (!document) {
    fuzz::check(!text && text.error().text == name + " parse failed", "a body that is not JSON");
    return;
  }
  const auto expected = expected_text(provider, *document);
  if (!expected) {
    fuzz::check(!text && text.error().text == "Empty " + name + " response", "no reply text");
    return;
  }
  fuzz::check(text.has_value(), "a reply text is found");
  fuzz::check_equal(*text, *expected, "the reply text");
}

void check_error_status(Provider provider, int status, std::string_view content_type,
                        std::string_view body) {
  const std::string decoded = decode_body(body, content_type);
  if (!is_valid_utf8(decoded)) fuzz::property_failed("a decoded body is UTF-8", decoded, body);
  const auto reply = chat_reply(
      provider,
      HttpResult(HttpResponse{status, std::string(content_type), std::string(body), std::nullopt}));
  fuzz::check(!reply, "an error status fails the call");
  fuzz::check(reply.error().text.ends_with(": " + decoded), "the error shows the decoded body");
  fuzz::check(is_valid_utf8(reply.error().text), "an error text is UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body = fuzz::as_text(data, size);
  std::string_view content_type = kContentTypes[size % kContentTypes.size()];
  if (body.starts_with("Content-Type:")) {
    const size_t end = body.find('\n');
    content_type = body.substr(13, end == std::string_view::npos ? end : end - 13);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
  }
  for (const Provider provider : {Provider::DeepSeek, Provider::Claude}) {
    check_reply_text(provider, body);
    check_error_status(provider, provider == Provider::Claude ? 529 : 401, content_type, body);
  }
  return 0;
}
