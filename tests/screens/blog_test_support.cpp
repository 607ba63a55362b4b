/*
 * Supplies post texts, a wait loop and the fake provider for the tests. The provider's server runs
 * on its own threads: a handler records its request, then blocks until the test queues a reply.
 * One mutex guards the replies, requests and counters shared between them, and a condition
 * variable wakes the handlers.
 */
#include "blog_test_support.h"

#include <fmt/format.h>
#include <httplib.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace quillmoor::test {

// Values are placed between the quotes without escaping, so they must not contain a double quote
// or a backslash.
std::string post_text(const PostText& post) {
  return fmt::format(
      "---\ntitle: \"{}\"\ndescription: \"{}\"\ndate: \"{}\"\nlang: \"{}\"\nstatus: "
      "\"{}\"\n---\n\n{}",
      post.title, post.description, post.date, post.lang, post.status, post.body);
}

bool pump_until(HeadlessHost& host, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The work runs before each check, so even a limit of zero gives it one turn.
    host.run_until_idle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

struct FakeDeepSeek::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable replied;
  std::deque<Reply> replies;
  std::vector<Request> requests;
  std::size_t answered = 0;
  bool stopping = false;

  void handle(const httplib::Request& request, httplib::Response& response) {
    Request seen;
    // The last argument turns off exceptions: a malformed body is still recorded, with both
    // prompts empty.
    const auto json = nlohmann::json::parse(request.body, nullptr, false);
    if (json.is_object() && json.contains("messages") && json["messages"].size() == 2) {
      seen.system = json["messages"][0].value("content", "");
      seen.user = json["messages"][1].value("content", "");
    }
    std::unique_lock lock(mutex);
    // Recorded before the wait, so a test can see a request that has no reply yet. Waiting
    // releases the mutex, which lets answer and requests go on.
    requests.push_back(std::move(seen));
    replied.wait(lock, [this] { return stopping || !replies.empty(); });
    if (stopping) {
      response.status = 503;
      return;
    }
    const Reply reply = std::move(replies.front());
    replies.pop_front();
    ++answered;
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
  }
};

FakeDeepSeek::FakeDeepSeek() : m_impl(std::make_unique<Impl>()) {
  Impl* state = m_impl.get();
  state->server.Post(".*", [state](const httplib::Request& request, httplib::Response& response) {
    state->handle(request, response);
  });
  // The system picks a free port. Binding before the thread starts makes base_url valid once the
  // constructor returns.
  state->port = state->server.bind_to_any_port("127.0.0.1");
  if (state->port <= 0) throw std::runtime_error("cannot bind a loopback port");
  state->thread = std::thread([state] { state->server.listen_after_bind(); });
  while (!state->server.is_running()) std::this_thread::sleep_for(1ms);
}

FakeDeepSeek::~FakeDeepSeek() {
  {
    std::lock_guard lock(m_impl->mutex);
    // Blocked handlers must be released first, with a 503; otherwise the server could not finish
    // and the join would hang.
    m_impl->stopping = true;
  }
  m_impl->replied.notify_all();
  m_impl->server.stop();
  m_impl->thread.join();
}

std::string FakeDeepSeek::base_url() const {
  return "http://127.0.0.1:" + std::to_string(m_impl->port);
}

void FakeDeepSeek::answer(Reply reply) {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->replies.push_back(std::move(reply));
  }
  m_impl->replied.notify_all();
}

void FakeDeepSeek::answer_text(std::string_view text) {
  // The braces build {"choices": [{"message": {"content": text}}]}.
  const nlohmann::json body = {{"choices", {{{"message", {{"content", text}}}}}}};
  answer({.status = 200, .body = body.dump()});
}

std::vector<FakeDeepSeek::Request> FakeDeepSeek::requests() const {
  std::lock_guard lock(m_impl->mutex);
  // Returns a copy made under the lock, because handlers may add requests at any moment.
  return m_impl->requests;
}

std::size_t FakeDeepSeek::answered() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->answered;
}

}  // namespace quillmoor::test
