/*
 * Runs test servers on background threads and makes a certificate for the HTTPS one.
 * LoopbackServer hands each POST to Impl::handle, which records it and sleeps on a condition
 * variable until the test's thread changes the shared state through Impl::update. RawServer works
 * below HTTP parsing: its thread takes one connection and then publishes the bytes to request().
 * UnservedPort has no thread, only sockets that the kernel refuses or ignores connections for. The
 * system picks each port, so a URL is known only after construction.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <stdexcept>

// The packaged cpp-httplib is a compiled library: its flags (HTTPS support among them)
// come from its pkg-config file.
#include <httplib.h>

namespace quillmoor::test {

using namespace std::chrono_literals;

// ---- Certificate

namespace {

// The free function is a template argument, so the deleter holds no state and each OpenSSL type
// gets its own.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// `write` returns 1 on success, as the PEM_write functions do. A null file never reaches fclose,
// because unique_ptr skips its deleter for null.
void write_pem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  check(file != nullptr, "cannot create a PEM file");
  check(write(file.get()) == 1, "cannot write a PEM file");
}

}  // namespace

Certificate make_self_signed_certificate(const std::filesystem::path& folder) {
  PKey key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Versions count from zero: 2 means X.509 v3, which the extensions below need.
  check(X509_set_version(cert.get(), 2), "X509_set_version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1), "serial");
  // Starting an hour in the past tolerates small clock differences; the end is one day ahead.
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) != nullptr, "notAfter");
  check(X509_set_pubkey(cert.get(), key.get()), "X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0),
        "CN");
  // The issuer is the subject itself, which together with signing by its own key makes the
  // certificate self-signed.
  check(X509_set_issuer_name(cert.get(), name), "issuer");
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  // Clients check an address in a URL against the IP entries of the alternative names. The CA flag
  // lets a client take this same certificate as its trust anchor.
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    // X509_add_ext stores a copy, so the wrapper still has to free this one.
    Ext extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr && X509_add_ext(cert.get(), extension.get(), -1), "extension");
  }
  // Signing comes after all fields and extensions because the signature covers them. It returns
  // the signature's size, hence the test for a positive number.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "X509_sign");

  Certificate files{folder / "server.crt", folder / "server.key"};
  write_pem(files.cert_file, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  write_pem(files.key_file, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return files;
}

// ---- LoopbackServer

struct LoopbackServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  int port = 0;
  std::thread thread;

  // Guards the flags, replies, records and counters below, which the test's thread and the request
  // threads share.
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool stopping = false;
  // Used when `answers` is empty; without a value, a request has to wait for a queued reply.
  std::optional<Reply> standing = Reply{};
  std::deque<Reply> answers;
  std::vector<Received> received;
  std::size_t answered = 0;
  std::size_t dropped = 0;

  // Runs on a worker thread of the server and may block it until the test acts.
  void handle(const httplib::Request& request, httplib::Response& response) {
    Reply answer;
    {
      std::unique_lock lock(mutex);
      // Recorded before any waiting, so received() shows a request that is still in flight.
      received.push_back(
          {request.path, request.body, {request.headers.begin(), request.headers.end()}});
      // The mutex is free during the wait and held again after it, so when one queued reply wakes
      // several requests, one takes it and the others go back to sleep.
      changed.wait(lock, [this] {
        return stopping || (!holding && (!answers.empty() || standing.has_value()));
      });
      // Only a shutdown leads here, as the wait otherwise ends with a reply to use.
      if (answers.empty() && !standing) {
        response.status = 503;
        return;
      }
      if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
      } else {
        answer = *standing;
      }
      // Taken from the queue but not counted as answered.
      if (answer.silent) {
        changed.wait(lock, [this] { return stopping; });
        response.status = 503;
        return;
      }
      // Counted before the response is sent, so answered() can rise before the client has read its
      // reply.
      ++answered;
    }
    response.status = answer.status;
    if (answer.endless) {
      // The library calls this provider after `handle` has returned, and again for as long as it
      // gives true, so the lambda keeps its own copy of the body.
      response.set_chunked_content_provider(
          answer.content_type, [this, chunk = answer.body](std::size_t, httplib::DataSink& sink) {
            // stopped() locks and releases the mutex before the lock below is taken; one thread
            // cannot lock it twice.
            if (sink.write(chunk.data(), chunk.size()) && !stopped()) return true;
            std::lock_guard lock(mutex);
            ++dropped;
            return false;
          });
      return;
    }
    if (!answer.cut_short) {
      response.set_content(answer.body, answer.content_type.c_str());
      return;
    }
    // A body of 7 bytes is announced as 7, but only 7 / 2 = 3 are sent.
    const std::string half = answer.body.substr(0, answer.body.size() / 2);
    response.set_content_provider(answer.body.size(), answer.content_type,
                                  [half](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    sink.write(half.data(), half.size());
                                    return false;  // drop the connection with the body unfinished
                                  });
  }

  // Takes the mutex, so the caller must not hold it.
  bool stopped() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Changes what the waiting requests look at, then wakes them.
  void update(const std::function<void()>& change) {
    {
      // Without the lock, a request that has just checked its condition but is not yet asleep
      // could miss the wakeup.
      std::lock_guard lock(mutex);
      change();
    }
    // All are woken because they wait for different things: a silent reply looks only at
    // `stopping`, and waking it alone would leave a new answer unnoticed.
    changed.notify_all();
  }
};

std::unique_ptr<LoopbackServer> LoopbackServer::http() {
  auto impl = std::make_unique<Impl>();
  impl->server = std::make_unique<httplib::Server>();
  impl->scheme = "http";
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

std::unique_ptr<LoopbackServer> LoopbackServer::https(const Certificate& certificate) {
  auto impl = std::make_unique<Impl>();
  impl->server = std::make_unique<httplib::SSLServer>(certificate.cert_file.c_str(),
                                                      certificate.key_file.c_str());
  // SSLServer reports a bad certificate here rather than by throwing.
  check(impl->server->is_valid(), "the HTTPS server could not load its certificate");
  impl->scheme = "https";
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
  Impl* state = m_impl.get();
  // The pattern matches any path, but only POST is routed: other methods are neither recorded nor
  // answered from the queue.
  state->server->Post(".*", [state](const httplib::Request& request, httplib::Response& response) {
    state->handle(request, response);
  });
  // Binding before the thread starts makes the port known, and a failure throws while there is no
  // thread to join.
  state->port = state->server->bind_to_any_port("127.0.0.1");
  check(state->port > 0, "cannot bind a loopback port");
  state->thread = std::thread([state] { state->server->listen_after_bind(); });
  // stop() only reaches a server that runs, so wait until it does.
  while (!state->server->is_running()) std::this_thread::sleep_for(1ms);
}

LoopbackServer::~LoopbackServer() {
  // Sleeping requests must be woken first: the listening thread waits for its workers on the way
  // out, so the join would otherwise hang.
  m_impl->update([this] { m_impl->stopping = true; });
  m_impl->server->stop();
  m_impl->thread.join();
}

std::string LoopbackServer::base_url() const {
  return m_impl->scheme + "://127.0.0.1:" + std::to_string(m_impl->port);
}

// This also ends the effect of wait_for_answers, and requests already waiting get this reply.
void LoopbackServer::set_reply(Reply reply) {
  m_impl->update([&] { m_impl->standing = std::move(reply); });
}

void LoopbackServer::wait_for_answers() {
  m_impl->update([this] { m_impl->standing.reset(); });
}

void LoopbackServer::answer(Reply reply) {
  m_impl->update([&] { m_impl->answers.push_back(std::move(reply)); });
}

void LoopbackServer::hold() {
  m_impl->update([this] { m_impl->holding = true; });
}

void LoopbackServer::release() {
  m_impl->update([this] { m_impl->holding = false; });
}

// Returns a copy, as request threads may append to the record at any moment.
std::vector<LoopbackServer::Received> LoopbackServer::received() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->received;
}

std::size_t LoopbackServer::answered() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->answered;
}

std::size_t LoopbackServer::dropped() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->dropped;
}

std::size_t LoopbackServer::Received::count(const std::string& name) const {
  std::size_t n = 0;
  // Header names ignore case but the map's order does not, so "X-Key" and "x-key" may lie apart
  // and the whole map is scanned.
  for (const auto& [key, value] : headers) n += strcasecmp(key.c_str(), name.c_str()) == 0;
  return n;
}

// Gives the first match in map order. A missing header and an empty one both give an empty string;
// `count` tells them apart.
std::string LoopbackServer::Received::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

// ---- UnservedPort

UnservedPort::UnservedPort(Kind kind) {
  m_sockets.push_back(::socket(AF_INET, SOCK_STREAM, 0));
  check(m_sockets[0] >= 0, "socket");
  // The port stays 0, which asks the system for a free one; getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(m_sockets[0], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  socklen_t length = sizeof address;
  check(::getsockname(m_sockets[0], reinterpret_cast<sockaddr*>(&address), &length) == 0, "name");
  m_port = ntohs(address.sin_port);
  // Staying bound keeps other programs from getting the port while connections to it are refused.
  if (kind == Kind::Refusing) return;
  check(::listen(m_sockets[0], 0) == 0, "listen");
  // Connections that are never accepted fill the queue; later attempts are then dropped.
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, since a connection attempt that the full queue drops would otherwise hang the
    // constructor. The sockets stay open to keep the queue full.
    m_sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(m_sockets.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Gives the connections time to settle in the queue.
  std::this_thread::sleep_for(50ms);
}

UnservedPort::~UnservedPort() {
  for (const int socket : m_sockets) ::close(socket);
}

std::string UnservedPort::base_url() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

// ---- RawServer

RawServer::RawServer(std::string response) : m_response(std::move(response)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  check(m_listener >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  check(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  check(::listen(m_listener, 4) == 0, "listen");
  socklen_t length = sizeof address;
  check(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "name");
  m_port = ntohs(address.sin_port);
  // Started last, because serve() uses the listener and the response without a lock.
  m_thread = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  // The thread sees the flag after a poll of at most 20 ms. The listener is closed after the join
  // because serve() may still be polling it.
  m_thread.join();
  ::close(m_listener);
}

std::string RawServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string RawServer::request() {
  std::unique_lock lock(m_mutex);
  // After 10 seconds without a request the result is an empty string. A request that came is
  // copied, so it can be asked for again.
  m_read.wait_for(lock, 10s, [this] { return m_request.has_value(); });
  return m_request.value_or("");
}

void RawServer::serve() {
  const auto stopping = [this] {
    std::lock_guard lock(m_mutex);
    return m_stopping;
  };
  int connection = -1;
  while (connection < 0 && !stopping()) {
    pollfd listening{m_listener, POLLIN, 0};
    // The short timeout lets the loop look at the stop flag even if nobody connects.
    if (::poll(&listening, 1, 20) > 0) connection = ::accept(m_listener, nullptr, nullptr);
  }
  if (connection < 0) return;

  // Read the head, then as many body bytes as Content-Length announces.
  std::string bytes;
  // npos means that the length is unknown until the head is complete.
  std::size_t wanted = std::string::npos;
  while (!stopping() && (wanted == std::string::npos || bytes.size() < wanted)) {
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    // Zero means the client closed its side, a negative number an error; the bytes read so far are
    // kept.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Searches everything read so far, as the blank line may be split between two reads.
    const auto head_end = bytes.find("\r\n\r\n");
    if (wanted == std::string::npos && head_end != std::string::npos) {
      std::size_t body_length = 0;
      const std::string head = bytes.substr(0, head_end);
      // Starting at the first line break skips the request line. A header begins at `at + 2` and
      // its value 15 characters later, at `at + 17`; stoul skips the space, so "Content-Length:
      // 42" gives 42.
      for (std::size_t at = head.find("\r\n"); at != std::string::npos;
           at = head.find("\r\n", at + 2)) {
        if (strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0)
          body_length = std::stoul(head.substr(at + 17));
      }
      // A head of 100 bytes and a body of 42 make 100 + 4 + 42 = 146. Without the header the
      // request ends at the blank line.
      wanted = head_end + 4 + body_length;
    }
  }
  ::send(connection, m_response.data(), m_response.size(), MSG_NOSIGNAL);
  ::shutdown(connection, SHUT_WR);
  ::close(connection);
  {
    // Published after the connection is closed, so a request() that returns bytes also means the
    // response was sent off.
    std::lock_guard lock(m_mutex);
    m_request = std::move(bytes);
  }
  m_read.notify_all();
}

}  // namespace quillmoor::test
