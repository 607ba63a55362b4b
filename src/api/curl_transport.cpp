#include "api/curl_transport.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ascii.h"

namespace quillmoor {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The waiter's side of one call. Touched only on the UI thread: a completion posted by
// the worker finds `done` empty once the call was cancelled, and drops its result.
struct Call {
  HttpTransport::Done done;
};

// Reads the outcome where this runs (the worker thread, for a transfer), then hands it to
// the waiter on the UI thread.
void deliver(Executor& executor, std::shared_ptr<Call> call, const HttpTransport::Read& read,
             HttpResult result) {
  if (read) read(result);
  executor.post([call = std::move(call), result = std::move(result)]() mutable {
    if (!call->done) return;
    auto done = std::exchange(call->done, nullptr);
    done(std::move(result));
  });
}

// libcurl's words for a failure: its error buffer, else the code's general text.
std::string reason(CURLcode code, const char* detail) {
  return detail && *detail ? detail : curl_easy_strerror(code);
}

std::string describe(CURLcode code, const char* detail) {
  return fmt::format("{} (curl error {})", reason(code, detail), static_cast<int>(code));
}

// "10 minutes", "30 seconds", "1 second", "250 milliseconds".
std::string duration_text(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  const auto unit = [](long long n, const char* name) {
    return fmt::format("{} {}{}", n, name, n == 1 ? "" : "s");
  };
  if (count != 0 && count % 60'000 == 0) return unit(count / 60'000, "minute");
  if (count % 1000 == 0) return unit(count / 1000, "second");
  return unit(count, "millisecond");
}

// "16 MiB", "64 KiB", "100 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes != 0 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

Result<HeaderList> header_list(const std::vector<HttpHeader>& headers) {
  HeaderList list;
  const auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
  };
  bool has_content_type = false;
  for (const auto& header : headers) {
    if (!valid_header_value(header.name) || !valid_header_value(header.value))
      return fail(fmt::format("the {} header holds a control character", header.name));
    has_content_type = has_content_type || equals_ignoring_ascii_case(header.name, "Content-Type");
    // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
    const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (!append(line)) return fail("out of memory");
  }
  // curl would add a form Content-Type of its own to a POST without one, and an
  // "Expect: 100-continue" to a large one. Neither may reach the server.
  if (!has_content_type && !append("Content-Type:")) return fail("out of memory");
  if (!append("Expect:")) return fail("out of memory");
  return list;
}

}  // namespace

// One transfer, owned by the worker thread once it is handed over. Heap-allocated and
// never moved: curl's callbacks hold its address.
struct Transfer {
  std::uint64_t id = 0;
  std::shared_ptr<Call> call;
  HttpTransport::Read read;
  CurlOptions limits;
  bool too_large = false;
  EasyHandle easy;
  HeaderList headers;
  std::string request_body;
  std::string response_body;
  bool headers_complete = false;
  std::array<char, CURL_ERROR_SIZE> error{};

  // Returning less than was given ends the transfer with CURLE_WRITE_ERROR.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    if (bytes > transfer->limits.max_reply_bytes - transfer->response_body.size()) {
      transfer->too_large = true;
      return 0;
    }
    transfer->response_body.append(data, bytes);
    return bytes;
  }

  // The blank line that ends the headers of a final (non-1xx) response means the status
  // is known even if the body never arrives.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) transfer->headers_complete = true;
    }
    return size * count;
  }

  // A limit that ended the transfer is reported as such, even when the status was known.
  std::optional<RequestError> limit_reached(CURLcode code) {
    if (too_large)
      return RequestError(Error(fmt::format("the provider's reply is larger than {}",
                                            size_text(limits.max_reply_bytes)),
                                describe(code, error.data())),
                          RequestFailure::TooLarge);
    if (code != CURLE_OPERATION_TIMEDOUT) return std::nullopt;
    // The time until the request could be sent stays zero while the connection (TLS
    // included) is not made: then it was the connection limit that struck.
    curl_off_t ready = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &ready);
    if (ready == 0)
      return RequestError(Error(fmt::format("could not connect to the provider within {}",
                                            duration_text(limits.connect_timeout)),
                                describe(code, error.data())),
                          RequestFailure::ConnectTimeout);
    return RequestError(Error(fmt::format("the provider did not answer within {}",
                                          duration_text(limits.total_timeout)),
                              describe(code, error.data())),
                        RequestFailure::TimedOut);
  }

  HttpResult outcome(CURLcode code) {
    if (auto limit = limit_reached(code)) return std::unexpected(std::move(*limit));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    char* content_type = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &content_type);
    HttpResponse response;
    response.status = static_cast<int>(status);
    response.content_type = content_type ? content_type : "";
    if (code == CURLE_OK) {
      response.body = std::move(response_body);
      return response;
    }
    if (headers_complete) {
      response.body_error = describe(code, error.data());
      return response;
    }
    const bool unreachable = code == CURLE_COULDNT_RESOLVE_HOST ||
                             code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
    return std::unexpected(
        RequestError(Error(describe(code, error.data())),
                     unreachable ? RequestFailure::Unreachable : RequestFailure::Other,
                     unreachable ? reason(code, error.data()) : std::string()));
  }
};

class CurlTransport::Worker {
 public:
  Worker(Executor& executor, MultiHandle multi) : m_executor(executor), m_multi(std::move(multi)) {}

  void start() {
    m_thread = std::thread([this] { run(); });
  }

  void add(std::unique_ptr<Transfer> transfer) {
    std::lock_guard lock(m_mutex);
    m_incoming.push_back(std::move(transfer));
    curl_multi_wakeup(m_multi.get());
  }

  void cancel(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_cancelled.push_back(id);
    curl_multi_wakeup(m_multi.get());
  }

  void stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      curl_multi_wakeup(m_multi.get());
    }
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> incoming;
      std::vector<std::uint64_t> cancelled;
      {
        std::lock_guard lock(m_mutex);
        if (m_stopping) break;
        incoming.swap(m_incoming);
        cancelled.swap(m_cancelled);
      }
      for (auto& transfer : incoming) begin(std::move(transfer));
      for (const auto id : cancelled) abort(id);

      int running = 0;
      curl_multi_perform(m_multi.get(), &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      curl_multi_poll(m_multi.get(), nullptr, 0, 1000, nullptr);
    }
    // Stopping abandons whatever still runs; its waiters are never called.
    for (auto& [easy, transfer] : m_active) curl_multi_remove_handle(m_multi.get(), easy);
    m_active.clear();
    std::lock_guard lock(m_mutex);
    m_incoming.clear();
  }

  void begin(std::unique_ptr<Transfer> transfer) {
    CURL* easy = transfer->easy.get();
    const CURLMcode code = curl_multi_add_handle(m_multi.get(), easy);
    if (code != CURLM_OK) {
      deliver(m_executor, transfer->call, transfer->read,
              fail(fmt::format("{} (curl multi error {})", curl_multi_strerror(code),
                               static_cast<int>(code))));
      return;
    }
    m_active.emplace(easy, std::move(transfer));
  }

  // Removing the handle aborts the transfer at once; the waiter already forgot it.
  void abort(std::uint64_t id) {
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
      if (it->second->id != id) continue;
      curl_multi_remove_handle(m_multi.get(), it->first);
      m_active.erase(it);
      return;
    }
  }

  void finish(CURL* easy, CURLcode code) {
    const auto it = m_active.find(easy);
    if (it == m_active.end()) return;
    auto transfer = std::move(it->second);
    m_active.erase(it);
    curl_multi_remove_handle(m_multi.get(), easy);
    deliver(m_executor, transfer->call, transfer->read, transfer->outcome(code));
  }

  Executor& m_executor;
  MultiHandle m_multi;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Transfer>> m_incoming;
  std::vector<std::uint64_t> m_cancelled;
  bool m_stopping = false;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> m_active;  // worker thread only
  std::thread m_thread;
};

Result<std::shared_ptr<CurlTransport>> CurlTransport::create(Executor& executor,
                                                             CurlOptions options) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail("libcurl could not start", describe(global, nullptr));
  MultiHandle multi(curl_multi_init());
  if (!multi) return fail("libcurl could not start", "curl_multi_init failed");
  auto worker = std::make_shared<Worker>(executor, std::move(multi));
  worker->start();
  return std::shared_ptr<CurlTransport>(
      new CurlTransport(executor, std::move(options), std::move(worker)));
}

CurlTransport::CurlTransport(Executor& executor, CurlOptions options,
                             std::shared_ptr<Worker> worker)
    : m_executor(executor), m_options(std::move(options)), m_worker(std::move(worker)) {}

CurlTransport::~CurlTransport() {
  m_worker->stop();
}

Cancel CurlTransport::post(HttpRequest request, Done done) {
  return post_reading(std::move(request), nullptr, std::move(done));
}

Cancel CurlTransport::post_reading(HttpRequest request, Read read, Done done) {
  auto call = std::make_shared<Call>(Call{std::move(done)});
  // A request refused before it starts still completes later, on the UI thread.
  const auto refuse = [&](Error error) -> Cancel {
    deliver(m_executor, call, read, std::unexpected(RequestError(std::move(error))));
    return [call] { call->done = nullptr; };
  };

  auto transfer = std::make_unique<Transfer>();
  transfer->id = m_next_id++;
  transfer->call = call;
  transfer->read = read;
  transfer->limits = m_options;
  transfer->request_body = std::move(request.body);
  auto headers = header_list(request.headers);
  if (!headers) return refuse(headers.error());  // nothing reaches the network
  transfer->headers = std::move(*headers);
  transfer->easy.reset(curl_easy_init());
  if (!transfer->easy) return refuse(Error("curl_easy_init failed"));

  CURL* easy = transfer->easy.get();
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, transfer->error.data());
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDS, transfer->request_body.data());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->request_body.size()));
  set(CURLOPT_HTTPHEADER, transfer->headers.get());
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, transfer.get());
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, transfer.get());
  // Every call stands alone: its own connection, closed afterwards.
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.total_timeout.count()));
  if (!m_options.ca_file.empty()) set(CURLOPT_CAINFO, m_options.ca_file.c_str());
  // Plain http only ever goes to this machine (a provider override on a loopback address):
  // through a proxy it would hand the key over in the clear.
  if (request.url.size() >= 7 && equals_ignoring_ascii_case(request.url.substr(0, 7), "http://"))
    set(CURLOPT_NOPROXY, "*");
  if (code != CURLE_OK) return refuse(Error(describe(code, transfer->error.data())));

  const auto id = transfer->id;
  m_worker->add(std::move(transfer));
  return [weak = std::weak_ptr<Worker>(m_worker), call, id] {
    if (!call->done) return;
    call->done = nullptr;
    if (auto worker = weak.lock()) worker->cancel(id);
  };
}

}  // namespace quillmoor
