#include "api/http_transport.h"

namespace quillmoor {

namespace {

// Stands in until start-up installs a real transport, so a request made too early fails
// like any other unreachable network instead of crashing.
class NoTransport final : public HttpTransport {
 public:
  Cancel post(HttpRequest, Done done) override {
    done(std::unexpected(Error("no HTTP transport is installed")));
    return {};
  }
};

std::shared_ptr<HttpTransport>& installed() {
  static std::shared_ptr<HttpTransport> transport = std::make_shared<NoTransport>();
  return transport;
}

}  // namespace

bool valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

void set_http_transport(std::shared_ptr<HttpTransport> transport) {
  installed() = transport ? std::move(transport) : std::make_shared<NoTransport>();
}

HttpTransport& http_transport() {
  return *installed();
}

std::shared_ptr<HttpTransport> shared_http_transport() {
  return installed();
}

}  // namespace quillmoor
