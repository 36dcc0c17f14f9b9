// The window's page server over real loopback HTTP: the routing, Host check
// and caching headers, answered while slow local connections are open.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "backend/platform/shell/embedded_assets.h"
#include "backend/platform/shell/gtk/asset_server.h"
#include "tests/support/raw_http.h"

namespace dagamora::gtk_shell {
namespace {

// Starts the server on a loopback port of its own and leaves nine half-sent requests open before
// any table case runs. Each case then connects afresh, so a correct answer shows that stalled
// connections do not hold up new ones.
TEST(AssetServerTest, AnswersThePagesWhileSlowLocalConnectionsAreOpen) {
  AssetServer server;
  ASSERT_TRUE(server.Start().ok());
  const std::string host = server.origin().substr(std::string("http://").size());
  const int port = std::stoi(host.substr(host.find(':') + 1));

  // Nine connections that send half a request and then nothing.
  std::vector<int> slow;
  for (int i = 0; i < 9; ++i) {
    int fd = testing::ConnectFrom("127.0.0.1", "127.0.0.1", port);
    ASSERT_GE(fd, 0);
    // The request stops inside a header line and never sends the blank line that ends the header
    // block, so the server has to keep waiting on it.
    testing::SendAll(fd, "GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: ");
    slow.push_back(fd);
  }

  const auto& assets = EmbeddedAssets();
  // Any embedded file under /assets/ stands in for a hashed asset here; the test stops if no such
  // file is embedded.
  auto hashed = std::find_if(assets.begin(), assets.end(),
                             [](const EmbeddedAsset& a) { return a.path.starts_with("/assets/"); });
  ASSERT_NE(hashed, assets.end());
  // The bytes of index.html are the expected body for both the root and an unknown history route
  // such as /pos/sale.
  std::string index(std::find_if(assets.begin(), assets.end(), [](const EmbeddedAsset& a) {
                      return a.path == "/index.html";
                    })->bytes);

  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;  // "" when not checked
    // The expected Cache-Control value; "<absent>" marks a reply that must not carry the header at
    // all.
    std::string cache_control;
  };
  const std::vector<Case> cases = {
      {"the root is index.html", "GET / HTTP/1.1\r\nHost: " + host, 200, index, "no-cache"},
      {"a history route is index.html", "GET /pos/sale HTTP/1.1\r\nHost: " + host, 200, index,
       "no-cache"},
      {"a hashed asset is immutable",
       "GET " + std::string(hashed->path) + " HTTP/1.1\r\nHost: " + host, 200,
       std::string(hashed->bytes), "public, max-age=31536000, immutable"},
      {"an unknown hashed asset", "GET /assets/gone-123.js HTTP/1.1\r\nHost: " + host, 404,
       "not found", "<absent>"},
      {"a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port), 421,
       "misdirected request", "<absent>"},
      {"localhost is not the page's origin",
       "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port), 421, "misdirected request",
       "<absent>"},
  };
  for (const Case& c : cases) {
    int fd = testing::ConnectFrom("127.0.0.1", "127.0.0.1", port);
    // Every case adds Connection: close and the blank line that ends the request, so the reply
    // read back is the whole exchange on that socket.
    testing::SendAll(fd, c.request + "\r\nConnection: close\r\n\r\n");
    testing::HttpReply reply = testing::ReadReply(fd);
    close(fd);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    EXPECT_EQ(reply.Header("Cache-Control"), c.cache_control) << c.name;
  }
  // The stalled sockets are closed only after every case has run, so they stay open for the whole
  // table.
  for (int fd : slow) close(fd);
}

}  // namespace
}  // namespace dagamora::gtk_shell
