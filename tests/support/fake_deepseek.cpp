/*
 * Plays the chat service on a loopback server: a test queues replies, and requests() later reads
 * the prompts out of what was received.
 */
#include "support/fake_deepseek.h"

#include <nlohmann/json.hpp>

namespace quillmoor::test {

FakeDeepSeek::FakeDeepSeek() : m_server(LoopbackServer::http()) {
  m_server->wait_for_answers();
}

void FakeDeepSeek::answer(Reply reply) {
  m_server->answer({.status = reply.status, .body = std::move(reply.body)});
}

void FakeDeepSeek::answer_text(std::string_view text) {
  // The extra braces make choices an array of one object.
  const nlohmann::json body = {{"choices", {{{"message", {{"content", text}}}}}}};
  answer({.status = 200, .body = body.dump()});
}

std::vector<FakeDeepSeek::Request> FakeDeepSeek::requests() const {
  std::vector<Request> requests;
  for (const auto& received : m_server->received()) {
    Request& seen = requests.emplace_back();
    // With exceptions off, a body that isn't JSON still yields an entry, with its prompts left
    // unset.
    const auto json = nlohmann::json::parse(received.body, nullptr, false);
    if (json.is_object() && json.contains("messages") && json["messages"].size() == 2) {
      seen.system = json["messages"][0].value("content", "");
      seen.user = json["messages"][1].value("content", "");
    }
  }
  return requests;
}

}  // namespace quillmoor::test
