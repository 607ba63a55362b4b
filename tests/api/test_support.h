#pragma once

// What the api tests share: an executor the test thread pumps itself, loopback HTTP(S)
// servers that record what they receive, and a throw-away certificate.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/executor.h"
#include "core/task.h"

namespace quillmoor::test {

using namespace std::chrono_literals;

// The UI thread of a test: work posted from any thread runs when the test pumps.
class QueueExecutor final : public Executor {
 public:
  void post(std::function<void()> work) override;

  // Runs posted work until `done` holds; false if `limit` passes first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

  // Runs what is queued now and whatever that work posts.
  void run_pending();

 private:
  std::optional<std::function<void()>> take();

  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_queue;
};

// Starts `task` and pumps `executor` until it finishes; nothing if it never does.
template <class T>
std::optional<T> run_task(QueueExecutor& executor, Task<T> task) {
  bool finished = false;
  task.start([&finished] { finished = true; });
  if (!executor.run_until([&finished] { return finished; })) return std::nullopt;
  return task.result();
}

// "reply: {text}" or "error: {display text}": one string to compare in a table.
inline std::string shown(const Result<std::string>& result) {
  return result ? "reply: " + *result : "error: " + result.error().text;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// A self-signed certificate for 127.0.0.1 and its private key, as PEM files.
struct Certificate {
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
Certificate make_self_signed_certificate(const std::filesystem::path& folder);

// An in-process HTTP or HTTPS server on 127.0.0.1. It records every request and answers
// with the scripted reply; while held, it keeps the answers back until released.
class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    // Announce the whole body but close the connection after the first half.
    bool cut_short = false;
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

  std::string base_url() const;
  void set_reply(Reply reply);
  void hold();
  void release();
  std::vector<Received> received() const;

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

}  // namespace quillmoor::test
