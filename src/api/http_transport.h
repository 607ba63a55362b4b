#pragma once

// The one door to the network. The LLM client builds requests and reads responses; a
// transport moves the bytes. Start-up makes the libcurl transport bound to the UI executor
// and hands it to the views as a service; tests hand in their own.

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

// A transport failure (no connection, name resolution, TLS, an invalid header, ...) is
// an Error whose text is a technical description, fit to be kept as a cause.
using HttpResult = Result<HttpResponse>;

class HttpTransport {
 public:
  using Done = std::function<void(HttpResult)>;

  virtual ~HttpTransport() = default;

  // Sends `request` and calls `done` once with the outcome, on the UI thread. The returned
  // Cancel, called on the UI thread, abandons the request: `done` is then never called
  // and the transfer is aborted. Called after completion, it does nothing.
  virtual Cancel post(HttpRequest request, Done done) = 0;
};

// True when `value` may travel as a header value: no control character other than a tab.
// A line break in a key would otherwise split the request into forged header lines.
bool valid_header_value(std::string_view value);

}  // namespace quillmoor
