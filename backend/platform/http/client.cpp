#include "backend/platform/http/client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <exception>
#include <optional>
#include <thread>

namespace dagamora::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Status BadUrl(std::string_view why) {
  return Status::Error(StatusCode::kInvalid, "alamat tidak valid: " + std::string(why));
}

bool IsAddress(const std::string& host) {
  boost::system::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

// The one place the library's errors become the text a cashier reads.
std::string ErrorText(const boost::system::error_code& ec) {
  if (ec == bhttp::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::connection_reset || ec == ssl::error::stream_truncated) {
    return "server cloud menutup sambungan tanpa jawaban";
  }
  return "server cloud tidak dapat dihubungi: " + ec.message();
}

std::string Duration(std::chrono::milliseconds span) {
  int64_t ms = span.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " detik" : std::to_string(ms) + " milidetik";
}

// "host" or "[v6]", with ":port" unless it is the scheme's default.
std::string HostHeader(const Url& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  uint16_t standard = url.tls ? 443 : 80;
  return url.port == standard ? host : host + ":" + std::to_string(url.port);
}

// Writes the request and reads one answer over a connected stream.
template <class Stream>
net::awaitable<ClientResponse> Exchange(Stream& stream,
                                        const bhttp::request<bhttp::string_body>& req,
                                        size_t max_body_bytes) {
  co_await bhttp::async_write(stream, req, net::use_awaitable);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(max_body_bytes);
  co_await bhttp::async_read(stream, buffer, parser, net::use_awaitable);
  bhttp::response<bhttp::string_body> answer = parser.release();
  ClientResponse out;
  out.status = static_cast<int>(answer.result_int());
  for (const auto& field : answer) {
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  out.body = std::move(answer.body());
  co_return out;
}

net::awaitable<ClientResponse> Send(Url url, bhttp::request<bhttp::string_body> req,
                                    ssl::context* tls, size_t max_body_bytes) {
  auto executor = co_await net::this_coro::executor;
  tcp::resolver resolver(executor);
  tcp::resolver::results_type endpoints =
      co_await resolver.async_resolve(url.host, std::to_string(url.port), net::use_awaitable);
  if (!url.tls) {
    beast::tcp_stream stream(executor);
    co_await stream.async_connect(endpoints, net::use_awaitable);
    co_return co_await Exchange(stream, req, max_body_bytes);
  }
  beast::ssl_stream<beast::tcp_stream> stream(executor, *tls);
  // SNI carries names only, never an address.
  if (!IsAddress(url.host) && !SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) {
    throw boost::system::system_error(boost::system::error_code(static_cast<int>(::ERR_get_error()),
                                                                net::error::get_ssl_category()));
  }
  stream.set_verify_mode(ssl::verify_peer);
  stream.set_verify_callback(ssl::host_name_verification(url.host));
  co_await beast::get_lowest_layer(stream).async_connect(endpoints, net::use_awaitable);
  co_await stream.async_handshake(ssl::stream_base::client, net::use_awaitable);
  // The answer is read whole; a TLS close_notify would only cost a round trip.
  co_return co_await Exchange(stream, req, max_body_bytes);
}

}  // namespace

Result<Url> ParseUrl(std::string_view text) {
  size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return BadUrl("tanpa skema http/https");
  std::string scheme = Lower(text.substr(0, scheme_end));
  Url url;
  if (scheme == "https") {
    url.tls = true;
  } else if (scheme != "http") {
    return BadUrl("skema " + scheme + " tidak didukung");
  }
  std::string_view rest = text.substr(scheme_end + 3);
  size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return BadUrl("berisi nama pengguna");

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return BadUrl("alamat IPv6 tanpa ']'");
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return BadUrl("port tidak valid");
      port_text = after.substr(1);
      if (port_text.empty()) return BadUrl("port tidak valid");
    }
  } else {
    size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return BadUrl("port tidak valid");
    }
  }
  if (url.host.empty()) return BadUrl("tanpa nama host");
  url.port = url.tls ? 443 : 80;
  if (!port_text.empty()) {
    if (port_text.size() > 5) return BadUrl("port tidak valid");
    int port = 0;
    for (char c : port_text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return BadUrl("port tidak valid");
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return BadUrl("port tidak valid");
    url.port = static_cast<uint16_t>(port);
  }
  url.target =
      target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
  return url;
}

class BeastClient::Impl {
 public:
  explicit Impl(ClientOptions options)
      : options_(std::move(options)), tls_(ssl::context::tls_client) {
    boost::system::error_code ec;
    tls_.set_default_verify_paths(ec);
    if (!ec && !options_.extra_ca_file.empty()) tls_.load_verify_file(options_.extra_ca_file, ec);
    if (ec) setup_ = Status::Error("pengaturan TLS gagal: " + ec.message());
    tls_.set_verify_mode(ssl::verify_peer, ec);
  }

  Result<ClientResponse> Post(const std::string& url_text, const Headers& headers,
                              const std::string& body) {
    RETURN_IF_ERROR(setup_);
    Result<Url> url = ParseUrl(url_text);
    if (!url.ok()) return url.status();

    bhttp::request<bhttp::string_body> req{bhttp::verb::post, url->target, 11};
    req.set(bhttp::field::host, HostHeader(*url));
    for (const auto& [name, value] : headers) req.insert(name, value);
    req.keep_alive(false);
    req.body() = body;
    req.prepare_payload();

    // Shared with the handler: a request cut short may be torn down on
    // another thread after this call has returned.
    struct Outcome {
      std::optional<ClientResponse> answer;
      std::string failure;
      bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto io = std::make_shared<net::io_context>();
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (shut_down_) return Status::Error("pengiriman dihentikan");
      running_ = io.get();
    }
    net::co_spawn(*io, Send(*url, std::move(req), &tls_, options_.max_body_bytes),
                  [outcome](std::exception_ptr error, ClientResponse response) {
                    outcome->finished = true;
                    if (!error) {
                      outcome->answer = std::move(response);
                      return;
                    }
                    try {
                      std::rethrow_exception(error);
                    } catch (const boost::system::system_error& e) {
                      outcome->failure = ErrorText(e.code());
                    } catch (const std::exception& e) {
                      outcome->failure =
                          std::string("server cloud tidak dapat dihubungi: ") + e.what();
                    }
                  });
    io->run_for(options_.timeout);
    bool stopped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      running_ = nullptr;
      stopped = shut_down_;
    }
    if (outcome->finished) {
      if (outcome->answer) return std::move(*outcome->answer);
      return Status::Error(outcome->failure);
    }
    // A name lookup still running (a system call that cannot be
    // interrupted) would hold the context's destruction until it returns,
    // past the deadline; so an unfinished request is torn down elsewhere.
    io->stop();
    std::thread([io = std::move(io)]() mutable { io.reset(); }).detach();
    if (stopped) return Status::Error("pengiriman dihentikan");
    return Status::Error("server cloud tidak menjawab dalam " + Duration(options_.timeout));
  }

  void Shutdown() {
    std::lock_guard<std::mutex> lock(mu_);
    shut_down_ = true;
    if (running_) running_->stop();
  }

 private:
  ClientOptions options_;
  ssl::context tls_;
  Status setup_;
  std::mutex mu_;  // guards running_ and shut_down_
  net::io_context* running_ = nullptr;
  bool shut_down_ = false;
};

BeastClient::BeastClient(ClientOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
BeastClient::~BeastClient() = default;

Result<ClientResponse> BeastClient::Post(const std::string& url, const Headers& headers,
                                         const std::string& body) {
  return impl_->Post(url, headers, body);
}

void BeastClient::Shutdown() { impl_->Shutdown(); }

}  // namespace dagamora::http
