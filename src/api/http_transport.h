#pragma once

// The one door to the network. The LLM client builds requests and reads responses; a
// transport moves the bytes. Start-up makes the libcurl transport bound to the UI executor
// and hands it to the views as a service; tests hand in their own.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/task.h"

namespace quillmoor {

struct HttpHeader {
  std::string name;
  std::string value;

  bool operator==(const HttpHeader&) const = default;
};

// A POST request. Headers are sent in this order, names and values unchanged.
struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;

  bool operator==(const HttpRequest&) const = default;
};

// A response whose status line and headers arrived. When the connection failed while the
// body was being read, `body` is empty and `body_error` says what went wrong: the status
// is still known and worth reporting.
struct HttpResponse {
  int status = 0;
  std::string content_type;
  std::string body;
  std::optional<std::string> body_error;

  bool operator==(const HttpResponse&) const = default;
};

// What went wrong with a request, for the messages that tell the user what to do about it.
enum class RequestFailure {
  Other,           // refused before it was sent, TLS, a broken reply, ...
  Unreachable,     // the name did not resolve or the connection failed
  ConnectTimeout,  // no connection within the transport's connection limit
  TimedOut,        // no complete reply within the transport's total limit
  TooLarge,        // the reply grew past the transport's size cap
  KeyRejected,     // the provider answered 401 or 403 (set by the LLM client)
};

// A failed request. For the limits (`ConnectTimeout`, `TimedOut`, `TooLarge`) the text is
// fit to be shown ("the provider did not answer within 10 minutes"); otherwise it is a
// technical description, fit to be kept as a cause. `reason` is the system's own words for
// an `Unreachable` failure (libcurl's error buffer); it never holds request data.
struct RequestError : Error {
  RequestFailure failure = RequestFailure::Other;
  std::string reason;

  RequestError() = default;
  // Implicit, so that a plain `fail(...)` is an `Other` failure.
  RequestError(Error error, RequestFailure kind = RequestFailure::Other, std::string why = {})
      : Error(std::move(error)), failure(kind), reason(std::move(why)) {}

  bool operator==(const RequestError&) const = default;
};

template <class T>
using RequestResult = std::expected<T, RequestError>;

using HttpResult = RequestResult<HttpResponse>;

class HttpTransport {
 public:
  using Done = std::function<void(HttpResult)>;

  virtual ~HttpTransport() = default;

  // Sends `request` and calls `done` once with the outcome, on the UI thread. The returned
  // Cancel, called on the UI thread, abandons the request: `done` is then never called
  // and the transfer is aborted. Called after completion, it does nothing.
  virtual Cancel post(HttpRequest request, Done done) = 0;

  // Reads the outcome with `read` before `done` gets it. `read` is for costly work (parsing
  // a large body) that must not hold up the UI thread: a transport with a thread of its
  // own runs it there. This default runs it on the UI thread, just before `done`.
  using Read = std::function<void(const HttpResult&)>;
  virtual Cancel post_reading(HttpRequest request, Read read, Done done) {
    return post(std::move(request),
                [read = std::move(read), done = std::move(done)](HttpResult result) {
                  read(result);
                  done(std::move(result));
                });
  }
};

// True when `value` may travel as a header value: no control character other than a tab.
// A line break in a key would otherwise split the request into forged header lines.
bool valid_header_value(std::string_view value);

}  // namespace quillmoor
