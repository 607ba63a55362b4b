#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/environment.h"
#include "state/model.h"
#include "support/loopback_server.h"

namespace quillmoor::test {

// An LLM provider's stand-in over plain HTTP on 127.0.0.1, speaking the wire format of one
// provider: its replies are laid out, and the prompts read back, as that provider does.
// Each request waits until the test gives it a reply with `answer` (replies given early are
// used in order), so a test can look at the program while a request is in flight.
class FakeProvider {
 public:
  using Reply = LoopbackServer::Reply;
  struct Request {
    std::string system;  // the prompts, read back from the body
    std::string user;
    LoopbackServer::Received http;  // the path, headers and body as they came
  };

  explicit FakeProvider(Provider provider = Provider::DeepSeek);

  Provider provider() const { return m_provider; }
  std::string base_url() const { return m_server->base_url(); }
  // The environment variable that moves the program's client for this provider.
  const char* base_url_variable() const;
  // Points the program's client for this provider here.
  void serve(Environment& environment) const;

  void answer(Reply reply);
  // A successful reply whose message text is `text`.
  void answer_text(std::string_view text);

  std::vector<Request> requests() const;
  // How many requests got their reply.
  std::size_t answered() const { return m_server->answered(); }

 private:
  Provider m_provider;
  std::unique_ptr<LoopbackServer> m_server;
};

}  // namespace quillmoor::test
