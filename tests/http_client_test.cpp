// The HTTP(S) client: URL parsing as a table, and https against a real TLS
// server on loopback with a certificate made for the test.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <string>
#include <thread>

#include "backend/platform/http/client.h"
#include "tests/support/temp_dir.h"

namespace dagamora::http {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

// The input is accepted or rejected first; host, port, target and TLS flag are compared only for
// accepted rows.
TEST(ParseUrlTest, Table) {
  struct Case {
    const char* text;
    bool ok;
    bool tls;
    const char* host;
    int port;
    const char* target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/api", true, false, "127.0.0.1", 8000, "/api"},
      {"https://cloud.example.com/api/orders", true, true, "cloud.example.com", 443, "/api/orders"},
      {"HTTPS://Cloud.Example.com:8443", true, true, "Cloud.Example.com", 8443, "/"},
      {"http://host?x=1", true, false, "host", 80, "/?x=1"},
      {"http://host/a/b?x=1#frag", true, false, "host", 80, "/a/b?x=1"},
      {"http://[::1]:9000/api", true, false, "::1", 9000, "/api"},
      {"https://[2001:db8::1]/", true, true, "2001:db8::1", 443, "/"},
      {"ftp://host/", false, false, "", 0, ""},
      {"host/api", false, false, "", 0, ""},
      {"http:///api", false, false, "", 0, ""},
      {"http://user:pw@host/api", false, false, "", 0, ""},
      {"http://host:0/", false, false, "", 0, ""},
      {"http://host:65536/", false, false, "", 0, ""},
      {"http://host:80a/", false, false, "", 0, ""},
      {"http://host:/", false, false, "", 0, ""},
      {"http://[::1/", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
  };
  for (const Case& row : cases) {
    Result<Url> url = ParseUrl(row.text);
    // ASSERT stops at the first wrong acceptance, so fields are never read from a failed Result.
    ASSERT_EQ(url.ok(), row.ok) << row.text;
    if (!row.ok) continue;
    EXPECT_EQ(url->tls, row.tls) << row.text;
    EXPECT_EQ(url->host, row.host) << row.text;
    EXPECT_EQ(url->port, row.port) << row.text;
    EXPECT_EQ(url->target, row.target) << row.text;
  }
}

// A TLS server on 127.0.0.1 answering each request 201 with the SNI name
// it was given; runs until destroyed.
class TlsServer {
 public:
  // Port 0 lets the system pick a free port. The first accept is queued before the thread starts,
  // so io_.run has work and does not return at once.
  TlsServer(const std::string& cert, const std::string& key) : tls_(ssl::context::tls_server) {
    tls_.use_certificate_chain_file(cert);
    tls_.use_private_key_file(key, ssl::context::pem);
    acceptor_.open(tcp::v4());
    acceptor_.bind({net::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // stop makes run return even while an accept is pending; join then waits for the thread before
  // the members go away.
  ~TlsServer() {
    io_.stop();
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Each accepted socket is wrapped in a TLS stream held by shared_ptr. Every async step captures
  // the pointers it needs, so stream, buffer, request and answer live until their handlers run.
  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto stream = std::make_shared<ssl::stream<tcp::socket>>(std::move(socket), tls_);
      stream->async_handshake(ssl::stream_base::server, [this,
                                                         stream](boost::system::error_code ec) {
        if (ec) return;
        // The name the client sent by SNI, or null when it sent none, which becomes an empty
        // string below.
        const char* name = SSL_get_servername(stream->native_handle(), TLSEXT_NAMETYPE_host_name);
        auto buffer = std::make_shared<boost::beast::flat_buffer>();
        auto request = std::make_shared<bhttp::request<bhttp::string_body>>();
        bhttp::async_read(*stream, *buffer, *request,
                          [stream, buffer, request, sni = std::string(name ? name : "")](
                              boost::system::error_code ec, size_t) {
                            if (ec) return;
                            // Version 11 is Beast's encoding of HTTP/1.1. The body echoes SNI and
                            // request, for example "sni=localhost body=halo".
                            auto answer = std::make_shared<bhttp::response<bhttp::string_body>>(
                                bhttp::status::created, 11);
                            answer->body() = "sni=" + sni + " body=" + request->body();
                            // prepare_payload sets Content-Length from the body.
                            answer->prepare_payload();
                            bhttp::async_write(*stream, *answer,
                                               [stream, answer](boost::system::error_code, size_t) {
                                                 boost::system::error_code ignored;
                                                 // The connection is closed after each answer,
                                                 // whatever the write's result.
                                                 stream->lowest_layer().close(ignored);
                                               });
                          });
      });
      // The next accept is queued at once, so new connections are taken while earlier ones are
      // still in their handshake.
      Accept();
    });
  }

  net::io_context io_;
  ssl::context tls_;
  // Declared after io_, so io_ already exists when acceptor_ is built from it.
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A self-signed certificate naming only "localhost".
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-nodes -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost "
        "-keyout " +
        dir_.File("key.pem") + " -out " + dir_.File("cert.pem") + " 2>/dev/null";
    // Requires the openssl command on PATH; a nonzero exit fails setup before any server starts.
    ASSERT_EQ(std::system(command.c_str()), 0);
    server_ = std::make_unique<TlsServer>(dir_.File("cert.pem"), dir_.File("key.pem"));
  }

  std::string Url(const std::string& host) {
    // The host part varies per case, which changes the name that the client must verify against
    // the certificate.
    return "https://" + host + ":" + std::to_string(server_->port()) + "/api/orders";
  }

  testing::TempDir dir_;
  std::unique_ptr<TlsServer> server_;
};

TEST_F(HttpsClientTest, VerifiesTheChainAndTheNameAndSendsSni) {
  struct Case {
    const char* name;
    bool trust_test_ca;
    const char* host;
    std::string answer;  // the body, or the start of the error
  };
  // Only the first row should succeed. Error rows compare just the start of the message, since
  // answer holds a prefix.
  const Case cases[] = {
      {"trusted, right name", true, "localhost", "sni=localhost body=halo"},
      {"untrusted authority", false, "localhost",
       "server cloud tidak dapat dihubungi: certificate verify failed"},
      {"trusted, address not in the certificate", true, "127.0.0.1",
       "server cloud tidak dapat dihubungi: certificate verify failed"},
  };
  for (const Case& row : cases) {
    ClientOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    // The self-signed certificate is its own authority, so adding its file makes it a trusted
    // root.
    if (row.trust_test_ca) options.extra_ca_file = dir_.File("cert.pem");
    BeastClient client(options);
    Result<ClientResponse> answer = client.Post(Url(row.host), {{"X-Test", "1"}}, "halo");
    std::string got = answer.ok() ? answer->body : answer.status().message();
    // Comparing a substring of the expected length turns each expectation into a prefix check.
    EXPECT_EQ(got.substr(0, row.answer.size()), row.answer) << row.name << ": " << got;
    if (answer.ok()) {
      EXPECT_EQ(answer->status, 201) << row.name;
    }
  }
}

TEST_F(HttpsClientTest, ShutdownFailsEveryLaterRequest) {
  ClientOptions options;
  options.extra_ca_file = dir_.File("cert.pem");
  BeastClient client(options);
  // One good request first shows the client works before Shutdown.
  ASSERT_TRUE(client.Post(Url("localhost"), {}, "").ok());
  client.Shutdown();
  // After Shutdown, a request fails with this fixed message.
  EXPECT_EQ(client.Post(Url("localhost"), {}, "").status().message(), "pengiriman dihentikan");
}

}  // namespace
}  // namespace dagamora::http
