#pragma once

// What the blog workspace tests share: post files to lay out, an environment variable set
// for a test's length, waiting for work that arrives from another thread, and a fake
// DeepSeek on a loopback port whose replies the test hands out one request at a time.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../api/test_support.h"
#include "ui/headless_host.h"

namespace quillmoor::test {

using namespace std::chrono_literals;

// The text of a post file with a quoted front matter and a body.
struct PostText {
  std::string_view title = "A post";
  std::string_view description = "About it";
  std::string_view date = "2025-01-10";
  std::string_view lang = "fr";
  std::string_view status = "draft";
  std::string_view body = "Body.";
};
std::string post_text(const PostText& post);

// Runs the host's posted work, also what other threads post meanwhile, until `done`
// holds. False when `limit` passes first.
bool pump_until(HeadlessHost& host, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 10s);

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
  ~FakeDeepSeek();
  FakeDeepSeek(const FakeDeepSeek&) = delete;
  FakeDeepSeek& operator=(const FakeDeepSeek&) = delete;

  std::string base_url() const;

  void answer(Reply reply);
  // A successful reply whose message content is `text`.
  void answer_text(std::string_view text);

  std::vector<Request> requests() const;
  // How many requests got their reply.
  std::size_t answered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quillmoor::test
