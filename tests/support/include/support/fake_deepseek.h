#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback_server.h"

namespace quillmoor::test {

// A DeepSeek stand-in over plain HTTP on 127.0.0.1. Each request waits until the test
// gives it a reply with `answer` (replies given early are used in order), so a test can
// look at the program while a request is in flight.
class FakeDeepSeek {
 public:
  struct Request {
    std::string system;  // the prompts, read back from the request body
    std::string user;
  };
  struct Reply {
    int status = 200;
    std::string body;
  };

  FakeDeepSeek();

  std::string base_url() const { return m_server->base_url(); }

  void answer(Reply reply);
  // A successful reply whose message content is `text`.
  void answer_text(std::string_view text);

  std::vector<Request> requests() const;
  // How many requests got their reply.
  std::size_t answered() const { return m_server->answered(); }

 private:
  std::unique_ptr<LoopbackServer> m_server;
};

}  // namespace quillmoor::test
