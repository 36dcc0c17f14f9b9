// Client: one HTTP(S) POST at a time, for the host's calls to the cloud
// service.
//
// Each Post opens its own connection (the cloud service is reached rarely,
// and a fresh connection has no stale state to recover from), sends the
// request and reads one answer, all within one overall deadline that
// nothing the server does can extend. https verifies the server's
// certificate chain against the system's trusted authorities (plus an
// extra file, for tests), sends the host name for SNI, and checks that the
// certificate names that host.
//
// Any answer, whatever its status, comes back as a ClientResponse; no
// answer (name lookup, connect, TLS, a closed or reset connection, the
// deadline, Shutdown) is an error Status whose text says why. Neither the
// request's headers nor its body appear in any error text.
//
// Threads: Post from one thread at a time per client; Shutdown from any.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backend/common/status.h"
#include "backend/platform/http/message.h"

namespace dagamora::http {

// The parts of an http or https URL.
struct Url {
  bool tls = false;    // https
  std::string host;    // name or address, IPv6 without brackets
  uint16_t port = 0;   // the scheme's default when the URL has none
  std::string target;  // path and query, at least "/"
};

// Parses "http://host[:port][/path][?query]" (or https, any letter case; an
// IPv6 address in brackets). A fragment is dropped. Fails for other
// schemes, user information, an empty host or a bad port.
Result<Url> ParseUrl(std::string_view text);

struct ClientResponse {
  int status = 0;
  Headers headers;
  std::string body;
};

class Client {
 public:
  virtual ~Client() = default;

  // POSTs `body` to `url` with `headers` (Host, Content-Length and
  // Connection are the client's).
  virtual Result<ClientResponse> Post(const std::string& url, const Headers& headers,
                                      const std::string& body) = 0;

  // Ends a request in flight at once (it fails) and fails every later one.
  virtual void Shutdown() = 0;
};

struct ClientOptions {
  // Everything from name lookup to the last byte of the answer.
  std::chrono::milliseconds timeout{15'000};
  // A PEM file of further trusted authorities (tests); empty: only the system's.
  std::string extra_ca_file;
  size_t max_body_bytes = 8 * 1024 * 1024;
};

// The client over Boost.Beast and OpenSSL.
class BeastClient final : public Client {
 public:
  explicit BeastClient(ClientOptions options = {});
  ~BeastClient() override;

  Result<ClientResponse> Post(const std::string& url, const Headers& headers,
                              const std::string& body) override;
  void Shutdown() override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dagamora::http
