#pragma once

// Servers on 127.0.0.1 that stand in for an LLM provider: one that parses HTTP(S) and
// records what it receives, one that answers raw bytes, and a throw-away certificate.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::test {

// A self-signed certificate for 127.0.0.1 and its private key, as PEM files.
struct Certificate {
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
Certificate make_self_signed_certificate(const std::filesystem::path& folder);

// An in-process HTTP or HTTPS server on 127.0.0.1. It records every request and answers
// it with the next reply queued by `answer`, or else with the standing reply of
// `set_reply` (a 200 with an empty body at first). After `wait_for_answers` there is no
// standing reply: a request waits until the test queues one, so the test can look at the
// program while the request is in flight. While held, the server keeps every answer back
// until released. Requests still waiting when the server goes get a 503.
class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body = {};
    // Announce the whole body but close the connection after the first half.
    bool cut_short = false;
    // Never answer: the request waits until the client gives up or the server goes.
    bool silent = false;
    // Send the status and then `body` over and over, without end, until the client
    // drops the connection.
    bool endless = false;
  };
  struct Received {
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;

    std::size_t count(const std::string& name) const;
    std::string header(const std::string& name) const;
  };

  static std::unique_ptr<LoopbackServer> http();
  static std::unique_ptr<LoopbackServer> https(const Certificate& certificate);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base_url() const;
  void set_reply(Reply reply);
  void wait_for_answers();
  void answer(Reply reply);
  void hold();
  void release();
  std::vector<Received> received() const;
  // How many requests got their reply.
  std::size_t answered() const;
  // How many endless replies stopped because the client dropped the connection.
  std::size_t dropped() const;

 private:
  struct Impl;
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// Takes one connection on 127.0.0.1, keeps the raw bytes of the request and answers with
// a fixed raw response: for what a parsing server hides (header order, status lines).
class RawServer {
 public:
  explicit RawServer(std::string response);
  ~RawServer();

  std::string base_url() const;
  // The request's bytes once it has been read completely.
  std::string request();

 private:
  void serve();

  std::string m_response;
  int m_listener = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_read;
  std::optional<std::string> m_request;
  bool m_stopping = false;
  std::thread m_thread;
};

// A port on 127.0.0.1 that no server answers, held for the object's life. A refusing port
// is bound but not listening: every connection is refused at once. A silent port listens
// with its queue already full and never accepts: a connection attempt gets no answer.
class UnservedPort {
 public:
  enum class Kind { Refusing, Silent };
  explicit UnservedPort(Kind kind);
  ~UnservedPort();
  UnservedPort(const UnservedPort&) = delete;
  UnservedPort& operator=(const UnservedPort&) = delete;

  std::string base_url() const;

 private:
  std::vector<int> m_sockets;  // the bound one first
  int m_port = 0;
};

}  // namespace quillmoor::test
