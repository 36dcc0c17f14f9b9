// Server: an HTTP/1.1 server with hard limits, for programs that listen
// where untrusted callers can reach them.
//
// Model: one or two I/O threads own every socket and do all reading and
// writing; handlers run on a fixed pool of worker threads, so a slow, idle
// or hostile client holds a socket and a few kilobytes, never a worker. Each
// connection handles one request at a time and reads the next only after
// answering, so pipelined requests are answered in order.
//
// Limits (Options): a total deadline for reading a request's head, counted
// from the first byte (or from the connection's opening for its first
// request), which a trickle of bytes cannot extend; head size and header
// count (431, then close); body size while it is read, chunked bodies
// included (413, then close); a total deadline for the body; an idle limit
// between keep-alive requests; at most `max_connections` connections, and
// at most `max_connections_per_remote` from one address that is not this
// PC's own (`is_local`). Connections over a limit are closed at once. A
// request without Content-Length or Transfer-Encoding has an empty body.
// Malformed requests answer 400 and close.
//
// Bodies may go to a file instead of memory (Options::body_to_file): the
// server then writes the body to a new file as it arrives, under that
// request's own size limit, and removes the file once the handler has
// returned (a handler keeps it by renaming it away first) or when the body
// never arrives whole.
//
// Each request passes `pre_routing` (if set) and then `handler`; headers the
// pre-routing hook put in its response are sent with the handler's answer
// unless the handler set the same name. A handler that throws answers 500.
// HEAD requests are answered without a body but with the body's length.
//
// Errors: Listen() returns the system's reason ("Address already in use").
// Threads: Listen/Start/Stop from one controlling thread; the hooks and the
// handler run on worker threads, concurrently.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/common/status.h"
#include "backend/platform/http/message.h"

namespace dagamora::http {

// Where a streamed body goes (Options::body_to_file).
struct BodyFile {
  std::string folder;    // the file is made here: a new name, mode 0600
  size_t max_bytes = 0;  // this body's limit, instead of max_body_bytes
};

struct Options {
  // Reading a request's head, in total.
  std::chrono::milliseconds head_timeout{10'000};
  // Reading a request's body, in total.
  std::chrono::milliseconds body_timeout{30'000};
  // Writing an answer, in total.
  std::chrono::milliseconds write_timeout{30'000};
  // Waiting for the next request on an open connection.
  std::chrono::milliseconds keep_alive_timeout{5'000};

  size_t max_head_bytes = 16 * 1024;  // request line and headers
  size_t max_header_count = 64;
  size_t max_body_bytes = 4 * 1024 * 1024;
  size_t max_requests_per_connection = 1000;

  size_t max_connections = 4096;
  size_t max_connections_per_remote = 32;
  // True for addresses of this PC, which `max_connections_per_remote` spares.
  // Empty: the loopback addresses (127/8, ::1 and 127/8 mapped into IPv6).
  std::function<bool(const std::string& host)> is_local;

  // Requests this returns true for are answered on the I/O thread itself,
  // saving two thread hand-offs. Only for answers that never block (no
  // database, no printer, no disk): a blocked I/O thread stalls every
  // connection. Empty: every request goes to a worker.
  std::function<bool(const Request&)> answer_on_io_thread;

  // Builds the answers the server gives by itself (400, 413, 431, 500) from
  // their status and English reason, so a program can answer them in its
  // own format. Empty: plain text. The server still closes after a refusal.
  std::function<Response(int status, const std::string& reason)> error_answer;

  // Chooses, from a request's head, the requests whose body is written to a
  // file instead of memory; nullopt keeps it in memory under
  // `max_body_bytes`. The handler finds the file's path in
  // Request::body_file and an empty Request::body. Called on an I/O thread
  // with the head only (no body, no path parameters): must not block.
  // Empty: every body is held in memory.
  std::function<std::optional<BodyFile>(const Request& head)> body_to_file;

  size_t io_threads = 1;
  size_t worker_threads = 4;
  int listen_backlog = 1024;
};

// Runs before the handler. Returns true when `response` is the final answer;
// false goes on to the handler, keeping the headers it put in `response`.
using PreRouting = std::function<bool(const Request&, Response& response)>;

// Loopback: 127/8, ::1, and 127/8 mapped into IPv6.
bool IsLoopbackHost(const std::string& host);

class Server {
 public:
  Server(Options options, Handler handler, PreRouting pre_routing = nullptr);
  // Stops serving (see Stop).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `host`:`port` (port 0: one the kernel picks) with SO_REUSEADDR and
  // TCP_NODELAY. "::" is one dual-stack socket (IPv4 callers appear as
  // ::ffff:a.b.c.d) and falls back to 0.0.0.0 on a host without IPv6.
  Status Listen(const std::string& host, int port);

  // The bound port, after Listen().
  int port() const { return port_; }

  // Starts the I/O and worker threads and accepting; returns at once.
  void Start();

  // Stops accepting, closes every connection and joins every thread;
  // handlers already running finish first. Safe to call more than once.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace dagamora::http
