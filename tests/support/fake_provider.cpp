/*
 * Dresses a loopback HTTP server as one of two LLM providers. Texts are wrapped in the chosen
 * provider's JSON on the way out, and the prompts are picked out of the recorded request bodies on
 * the way back. The constructor takes away the server's standing reply, which is what makes
 * requests wait for `answer`.
 */
#include "support/fake_provider.h"

#include <nlohmann/json.hpp>

namespace quillmoor::test {

FakeProvider::FakeProvider(Provider provider)
    : m_provider(provider), m_server(LoopbackServer::http()) {
  m_server->wait_for_answers();
}

const char* FakeProvider::base_url_variable() const {
  return m_provider == Provider::Claude ? "QUILLMOOR_ANTHROPIC_BASE_URL"
                                        : "QUILLMOOR_DEEPSEEK_BASE_URL";
}

void FakeProvider::serve(Environment& environment) const {
  environment.variables[base_url_variable()] = base_url();
}

void FakeProvider::answer(Reply reply) {
  m_server->answer(std::move(reply));
}

void FakeProvider::answer_text(std::string_view text) {
  // The text "Hi" becomes {"content":[{"type":"text","text":"Hi"}]} for Claude and
  // {"choices":[{"message":{"content":"Hi"}}]} otherwise.
  const nlohmann::json body =
      m_provider == Provider::Claude
          ? nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}
          : nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}};
  answer({.status = 200, .body = body.dump()});
}

std::vector<FakeProvider::Request> FakeProvider::requests() const {
  std::vector<Request> requests;
  for (auto& received : m_server->received()) {
    Request& seen = requests.emplace_back();
    // Exceptions are off, so a malformed body gives a discarded value, which is no object and
    // leaves both prompts empty.
    const auto json = nlohmann::json::parse(received.body, nullptr, false);
    const auto messages = json.is_object() ? json.value("messages", nlohmann::json::array())
                                           : nlohmann::json::array();
    // DeepSeek sends both prompts as messages; Claude sends the system prompt apart.
    if (m_provider == Provider::Claude && messages.size() == 1) {
      seen.system = json.value("system", "");
      seen.user = messages[0].value("content", "");
    } else if (m_provider == Provider::DeepSeek && messages.size() == 2) {
      seen.system = messages[0].value("content", "");
      seen.user = messages[1].value("content", "");
    }
    // Moved last, since the body is read above; received() returned a copy, so the server's record
    // stays whole.
    seen.http = std::move(received);
  }
  return requests;
}

}  // namespace quillmoor::test
