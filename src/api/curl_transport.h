#pragma once

// HTTP over libcurl. One worker thread drives every transfer of a transport through a curl
// multi handle; each call gets its own easy handle, a fresh connection and the limits of
// the transport's options. Results reach the UI thread through the Executor the transport
// was made with, which must outlive it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "api/http_transport.h"
#include "core/error.h"
#include "core/executor.h"

namespace quillmoor {

struct CurlOptions {
  // A PEM file of trusted certificates to use instead of the system's (for tests that
  // talk to a loopback server with a certificate of their own). Empty: the system's.
  std::string ca_file = {};
  // No request waits longer than this for its connection...
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // ...nor longer than this in all: a long post can take minutes to write.
  std::chrono::milliseconds total_timeout{std::chrono::minutes(10)};
  // A reply that grows past this many bytes is cut off.
  std::size_t max_reply_bytes = std::size_t{16} << 20;
};

class CurlTransport final : public HttpTransport {
 public:
  static Result<std::shared_ptr<CurlTransport>> create(Executor& executor,
                                                       CurlOptions options = {});

  // Aborts every transfer still running; their callbacks are never called.
  ~CurlTransport() override;

  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Cancel post(HttpRequest request, Done done) override;
  // Runs `read` on the worker thread.
  Cancel post_reading(HttpRequest request, Read read, Done done) override;

 private:
  class Worker;
  CurlTransport(Executor& executor, CurlOptions options, std::shared_ptr<Worker> worker);

  Executor& m_executor;
  CurlOptions m_options;
  std::shared_ptr<Worker> m_worker;
  std::uint64_t m_next_id = 1;
};

}  // namespace quillmoor
