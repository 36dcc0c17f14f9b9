#include "backend/platform/http/server.h"

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dagamora::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// After an answer that closes the connection, what the client still sends
// is read and dropped for a moment, so that the close does not turn into a
// reset that destroys the answer before the client has read it.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr size_t kLingerBytes = 256 * 1024;
// A failed accept (out of descriptors, say) is retried after this pause
// instead of at once in a busy loop.
constexpr std::chrono::milliseconds kAcceptRetry{50};

// A fixed set of threads taking jobs in order.
class WorkerPool {
 public:
  void Start(size_t threads) {
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  }

  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Lets running jobs finish, drops queued ones and joins the threads.
  void Stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      dropped.swap(jobs_);
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

std::string HostText(const net::ip::address& address) { return address.to_string(); }

void DropBodyFile(Request& request) {
  if (!request.body_file.empty()) ::unlink(request.body_file.c_str());
  request.body_file.clear();
}

// The request line and headers of a parsed head, into `request`.
void FillHead(const bhttp::request_header<>& head, Request& request) {
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  std::string_view target = request.target;
  size_t question = target.find('?');
  request.path = PercentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);
  for (const auto& field : head) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
}

Response PlainAnswer(int status, const std::string& text) {
  Response response;
  response.status = status;
  response.SetContent(text + "\n", "text/plain; charset=utf-8");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.close = true;
  return response;
}

Response ErrorAnswer(const Options& options, int status, const std::string& reason) {
  if (options.error_answer) {
    try {
      Response response = options.error_answer(status, reason);
      response.status = status;
      return response;
    } catch (...) {  // fall back to plain text
    }
  }
  return PlainAnswer(status, reason);
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  boost::system::error_code ec;
  net::ip::address address = net::ip::make_address(host, ec);
  if (ec) return false;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.is_loopback();
}

class Server::Impl {
 public:
  class Session;

  Impl(Options options, Handler handler, PreRouting pre_routing)
      : options_(std::move(options)),
        handler_(std::move(handler)),
        pre_routing_(std::move(pre_routing)) {
    if (!options_.is_local) options_.is_local = IsLoopbackHost;
    ioc_.emplace(static_cast<int>(std::max<size_t>(options_.io_threads, 1)));
    acceptor_.emplace(*ioc_);
    accept_retry_.emplace(*ioc_);
  }

  ~Impl() { Stop(); }

  Status Listen(const std::string& host, int port, int& bound_port);
  void Start();
  void Stop();

  // Counts a new connection in, or refuses it when a limit is reached.
  bool Admit(const std::string& host, bool local) {
    std::lock_guard<std::mutex> lock(count_mu_);
    if (connections_ >= options_.max_connections) return false;
    if (!local) {
      size_t& from_host = per_remote_[host];
      if (from_host >= options_.max_connections_per_remote) return false;
      ++from_host;
    }
    ++connections_;
    return true;
  }

  void Release(const std::string& host, bool local) {
    std::lock_guard<std::mutex> lock(count_mu_);
    --connections_;
    if (!local) {
      auto it = per_remote_.find(host);
      if (it != per_remote_.end() && --it->second == 0) per_remote_.erase(it);
    }
  }

  Response Answer(const Request& request) {
    Response early;
    try {
      if (pre_routing_ && pre_routing_(request, early)) return early;
      Response response = handler_(request);
      Headers merged;
      for (auto& header : early.headers) {
        if (!response.HasHeader(header.first)) merged.push_back(std::move(header));
      }
      for (auto& header : response.headers) merged.push_back(std::move(header));
      response.headers = std::move(merged);
      return response;
    } catch (...) {
      Response failed = ErrorAnswer(options_, 500, "Internal error");
      failed.close = false;
      return failed;
    }
  }

  const Options& options() const { return options_; }
  WorkerPool& workers() { return workers_; }

 private:
  void Accept();

  Options options_;
  Handler handler_;
  PreRouting pre_routing_;

  std::mutex count_mu_;
  size_t connections_ = 0;
  std::unordered_map<std::string, size_t> per_remote_;

  // Declared after the counters: sessions destroyed with the I/O context
  // still release their count.
  std::optional<net::io_context> ioc_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<net::steady_timer> accept_retry_;
  WorkerPool workers_;
  std::vector<std::thread> io_threads_;
  bool started_ = false;
  bool stopped_ = false;
};

// One connection: reads a request, hands it to a worker, writes the answer,
// and only then reads the next one. Lives as long as an operation or a
// worker job holds it.
class Server::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket, std::string host, uint16_t port, bool local)
      : server_(server),
        options_(server.options()),
        stream_(std::move(socket)),
        buffer_(options_.max_head_bytes + 64 * 1024),
        host_(std::move(host)),
        port_(port),
        local_(local) {}

  ~Session() {
    RemoveBodyFile();
    server_.Release(host_, local_);
  }

  // The first request's head deadline counts from the connection's opening.
  void Run() {
    stream_.expires_after(options_.head_timeout);
    ReadHead();
  }

 private:
  void WaitForNext() {
    if (buffer_.size() > 0) {  // pipelined: the next request is already here
      stream_.expires_after(options_.head_timeout);
      return ReadHead();
    }
    stream_.expires_after(options_.keep_alive_timeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->Close();
                              self->buffer_.commit(n);
                              self->stream_.expires_after(self->options_.head_timeout);
                              self->ReadHead();
                            });
  }

  void ReadHead() {
    parser_.emplace();
    file_parser_.reset();
    parser_->header_limit(static_cast<uint32_t>(options_.max_head_bytes));
    // The limit depends on where the body goes, known only from the head:
    // OnHead sets it.
    parser_->body_limit(boost::none);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

  // Answers a read error: limits with their status, garbage with 400, and a
  // timeout or a vanished client with silence.
  void OnReadError(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) {
      return Refuse(431, "Request header fields too large");
    }
    if (ec == bhttp::error::body_limit) return Refuse(413, "Payload too large");
    if (ec == beast::error::timeout || ec == net::error::eof ||
        ec == net::error::connection_reset || ec == net::error::operation_aborted ||
        ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) {
      return Close();
    }
    if (&ec.category() == &bhttp::make_error_code(bhttp::error::bad_target).category() ||
        ec == bhttp::error::buffer_overflow) {
      return Refuse(400, "Bad request");
    }
    Close();
  }

  void OnHead(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto& head = parser_->get();
    if (static_cast<size_t>(std::distance(head.begin(), head.end())) > options_.max_header_count) {
      return Refuse(431, "Request header fields too large");
    }
    if (parser_->is_done()) return Dispatch();

    std::optional<BodyFile> to_file;
    if (options_.body_to_file) {
      Request head_only;
      FillHead(head, head_only);
      head_only.remote_host = host_;
      head_only.remote_port = port_;
      try {
        to_file = options_.body_to_file(head_only);
      } catch (...) {
        return Refuse(500, "Internal error");
      }
    }
    const size_t limit = to_file ? to_file->max_bytes : options_.max_body_bytes;
    if (auto length = parser_->content_length(); length && *length > limit) {
      return Refuse(413, "Payload too large");
    }
    parser_->body_limit(limit);
    if (to_file && !OpenBodyFile(*to_file)) return Refuse(500, "Internal error");

    stream_.expires_after(options_.body_timeout);
    auto expect = head.find(bhttp::field::expect);
    if (expect != head.end() && beast::iequals(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                if (ec) return self->Close();
                                self->ReadBody();
                              });
    }
    ReadBody();
  }

  // Moves the parser over to a body written to a new file in `to_file.folder`.
  bool OpenBodyFile(const BodyFile& to_file) {
    std::string path = to_file.folder + "/body-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0) return false;
    ::close(fd);
    body_path_ = path;
    file_parser_.emplace(std::move(*parser_));
    parser_.reset();
    file_parser_->body_limit(to_file.max_bytes);
    beast::error_code ec;
    file_parser_->get().body().open(body_path_.c_str(), beast::file_mode::write, ec);
    return !ec;
  }

  void RemoveBodyFile() {
    file_parser_.reset();
    if (!body_path_.empty()) ::unlink(body_path_.c_str());
    body_path_.clear();
  }

  void ReadBody() {
    if (file_parser_) {
      return bhttp::async_read(stream_, buffer_, *file_parser_,
                               [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec) return self->OnReadError(ec);
                                 self->Dispatch();
                               });
    }
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->OnReadError(ec);
                        self->Dispatch();
                      });
  }

  void Dispatch() {
    // A request dropped unanswered (the server stopping) still removes its file.
    std::shared_ptr<Request> request(new Request, [](Request* r) {
      DropBodyFile(*r);
      delete r;
    });
    bool keep_alive = false;
    unsigned version = 11;
    bool head = false;
    auto take_head = [&](const auto& message) {
      FillHead(message, *request);
      keep_alive = message.keep_alive();
      version = message.version();
      head = message.method() == bhttp::verb::head;
    };
    if (file_parser_) {
      bhttp::request<bhttp::file_body> message = file_parser_->release();
      file_parser_.reset();
      take_head(message);
      message.body().close();
      request->body_file = std::move(body_path_);  // the request owns the file now
      body_path_.clear();
    } else {
      bhttp::request<bhttp::string_body> message = parser_->release();
      parser_.reset();
      take_head(message);
      request->body = std::move(message.body());
    }
    request->remote_host = host_;
    request->remote_port = port_;

    if (options_.answer_on_io_thread && options_.answer_on_io_thread(*request)) {
      Response response = server_.Answer(*request);
      DropBodyFile(*request);
      return Write(std::move(response), keep_alive, version, head);
    }
    stream_.expires_never();  // the worker's time is not the client's
    server_.workers().Post([self = shared_from_this(), request, keep_alive, version, head] {
      Response response = self->server_.Answer(*request);
      DropBodyFile(*request);  // before the answer leaves: the caller sees it gone
      net::post(self->stream_.get_executor(),
                [self, response = std::move(response), keep_alive, version, head]() mutable {
                  self->Write(std::move(response), keep_alive, version, head);
                });
    });
  }

  void Write(Response response, bool keep_alive, unsigned version, bool head) {
    if (!response.body_file.empty())
      return WriteFile(std::move(response), keep_alive, version, head);
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    try {
      Fill(*message, response, keep_alive, version);
      if (head) {
        message->content_length(response.body.size());
      } else {
        message->body() = std::move(response.body);
        message->prepare_payload();
      }
    } catch (const std::exception&) {  // a status or header Beast refuses
      message = std::make_shared<bhttp::response<bhttp::string_body>>();
      Response failed = ErrorAnswer(options_, 500, "Internal error");
      Fill(*message, failed, false, version);
      message->body() = std::move(failed.body);
      message->prepare_payload();
    }
    Send(message, options_.write_timeout);
  }

  // A file body goes out in pieces; its deadline grows with its size, so a
  // large download over a modest line (64 KiB/s) is not cut off.
  void WriteFile(Response response, bool keep_alive, unsigned version, bool head) {
    auto message = std::make_shared<bhttp::response<bhttp::file_body>>();
    beast::error_code ec;
    message->body().open(response.body_file.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      Response failed = ErrorAnswer(options_, 500, "Internal error");
      failed.close = response.close;
      return Write(std::move(failed), keep_alive, version, head);
    }
    uint64_t size = message->body().size();
    try {
      if (head) {
        auto bare = std::make_shared<bhttp::response<bhttp::empty_body>>();
        Fill(*bare, response, keep_alive, version);
        bare->content_length(size);
        return Send(bare, options_.write_timeout);
      }
      Fill(*message, response, keep_alive, version);
    } catch (const std::exception&) {  // a status or header Beast refuses
      return Write(ErrorAnswer(options_, 500, "Internal error"), false, version, head);
    }
    message->prepare_payload();
    Send(message, options_.write_timeout + std::chrono::milliseconds(size / 64));
  }

  // Status, headers (but those the server owns) and keep-alive of `response`.
  template <class Body>
  void Fill(bhttp::response<Body>& message, const Response& response, bool keep_alive,
            unsigned version) {
    message.version(version);
    message.result(static_cast<unsigned>(response.status));
    for (const auto& [name, value] : response.headers) {
      if (NameEquals(name, "Content-Length") || NameEquals(name, "Connection") ||
          NameEquals(name, "Transfer-Encoding")) {
        continue;
      }
      message.insert(name, value);
    }
    ++served_;
    message.keep_alive(keep_alive && !response.close &&
                       served_ < options_.max_requests_per_connection);
  }

  template <class Body>
  void Send(std::shared_ptr<bhttp::response<Body>> message, std::chrono::milliseconds deadline) {
    bool keep = message->keep_alive();
    stream_.expires_after(deadline);
    bhttp::async_write(stream_, *message,
                       [self = shared_from_this(), message, keep](beast::error_code ec, size_t) {
                         if (ec) return self->Close();
                         if (keep) return self->WaitForNext();
                         self->Linger();
                       });
  }

  // Answers a request the server refuses by itself, then closes.
  void Refuse(int status, const std::string& text) {
    parser_.reset();
    RemoveBodyFile();
    Response refusal = ErrorAnswer(options_, status, text);
    refusal.close = true;
    Write(std::move(refusal), false, 11, false);
  }

  // Half-closes, then reads and drops what the client still sends for a
  // moment before the socket closes.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    Drain();
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kLingerBytes) return self->Close();
                              self->Drain();
                            });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  Impl& server_;
  const Options& options_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  // Replaces parser_ for a body that goes to the file at body_path_.
  std::optional<bhttp::request_parser<bhttp::file_body>> file_parser_;
  std::string body_path_;
  const std::string host_;
  const uint16_t port_;
  const bool local_;
  size_t served_ = 0;
  size_t drained_ = 0;
};

Status Server::Impl::Listen(const std::string& host, int port, int& bound_port) {
  auto try_bind = [&](const std::string& text) -> beast::error_code {
    beast::error_code ec;
    net::ip::address address = net::ip::make_address(text, ec);
    if (ec) return ec;
    tcp::endpoint endpoint(address, static_cast<uint16_t>(port));
    tcp::acceptor& acceptor = *acceptor_;
    if (acceptor.is_open()) acceptor.close(ec);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return ec;
    // SO_REUSEADDR lets a restart bind while old connections sit in
    // TIME_WAIT; SO_REUSEPORT is left off, so a second program cannot bind
    // the same port and take half the requests.
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (address.is_v6()) acceptor.set_option(net::ip::v6_only(false), ec);
    // Accepted sockets inherit it: headers and body leave in one go without
    // waiting for the client's delayed ACK.
    acceptor.set_option(tcp::no_delay(true), ec);
    ec = {};
    acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(options_.listen_backlog, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor.close(ignored);
    }
    return ec;
  };
  beast::error_code ec = try_bind(host);
  if (ec && host == "::" &&
      (ec == net::error::address_family_not_supported ||
       ec == boost::system::errc::address_not_available)) {
    ec = try_bind("0.0.0.0");
  }
  if (ec) return Status::Error(ec.message());
  bound_port = acceptor_->local_endpoint().port();
  return Status::Ok();
}

void Server::Impl::Accept() {
  acceptor_->async_accept(
      net::make_strand(*ioc_), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_->is_open()) return;
        if (ec) {
          accept_retry_->expires_after(kAcceptRetry);
          accept_retry_->async_wait([this](beast::error_code wait) {
            if (!wait) Accept();
          });
          return;
        }
        beast::error_code peer_error;
        tcp::endpoint peer = socket.remote_endpoint(peer_error);
        if (!peer_error) {
          std::string host = HostText(peer.address());
          bool local = options_.is_local(host);
          if (Admit(host, local)) {
            socket.set_option(tcp::no_delay(true), peer_error);
            std::make_shared<Session>(*this, std::move(socket), std::move(host), peer.port(), local)
                ->Run();
          }
        }
        Accept();
      });
}

void Server::Impl::Start() {
  if (started_ || stopped_) return;
  started_ = true;
  workers_.Start(options_.worker_threads);
  if (acceptor_->is_open()) Accept();
  for (size_t i = 0; i < std::max<size_t>(options_.io_threads, 1); ++i) {
    io_threads_.emplace_back([this] {
      auto guard = net::make_work_guard(*ioc_);
      ioc_->run();
    });
  }
}

void Server::Impl::Stop() {
  if (stopped_) return;
  stopped_ = true;
  ioc_->stop();
  for (std::thread& t : io_threads_) t.join();
  io_threads_.clear();
  workers_.Stop();
  // Destroying the context destroys every session still waiting on it, which
  // closes their sockets.
  accept_retry_.reset();
  acceptor_.reset();
  ioc_.reset();
}

Server::Server(Options options, Handler handler, PreRouting pre_routing)
    : impl_(
          std::make_unique<Impl>(std::move(options), std::move(handler), std::move(pre_routing))) {}

Server::~Server() { Stop(); }

Status Server::Listen(const std::string& host, int port) {
  return impl_->Listen(host, port, port_);
}

void Server::Start() { impl_->Start(); }

void Server::Stop() { impl_->Stop(); }

}  // namespace dagamora::http
