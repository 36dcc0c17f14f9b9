#include "backend/platform/shell/gtk/asset_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>

#include "backend/common/log.h"
#include "backend/platform/shell/embedded_assets.h"

namespace dagamora::gtk_shell {

namespace {

const EmbeddedAsset* FindAsset(std::string_view path) {
  const auto& assets = EmbeddedAssets();
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

void Serve(const std::string& host, const httplib::Request& request, httplib::Response& response) {
  // A page of another site that reaches us through a name resolving to
  // 127.0.0.1 (DNS rebinding) arrives with its own Host; it gets nothing.
  if (request.get_header_value("Host") != host) {
    response.status = 421;
    response.set_content("misdirected request", "text/plain; charset=utf-8");
    return;
  }
  const std::string& path = request.path;
  const EmbeddedAsset* asset = FindAsset(path == "/" ? "/index.html" : path);
  const bool hashed = path.starts_with("/assets/");
  if (asset == nullptr && hashed) {
    response.status = 404;
    response.set_content("not found", "text/plain; charset=utf-8");
    return;
  }
  if (asset == nullptr) asset = FindAsset("/index.html");
  if (asset == nullptr) {
    response.status = 404;
    response.set_content("the web interface is missing from this build", "text/plain");
    return;
  }
  response.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_content(asset->bytes.data(), asset->bytes.size(),
                       std::string(asset->mime_type).c_str());
}

// Like httplib's default but without SO_REUSEPORT, which would let a second
// process bind the same fixed port and receive half of the window's requests.
void ListenerOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

AssetServer::AssetServer() : server_(std::make_unique<httplib::Server>()) {}

AssetServer::~AssetServer() {
  if (thread_.joinable()) {
    // stop() only reaches a server that is already listening.
    while (!listen_done_ && !server_->is_running()) std::this_thread::yield();
    server_->stop();
    thread_.join();
  }
}

Status AssetServer::Start() {
  server_->set_socket_options(ListenerOptions);
  server_->set_tcp_nodelay(true);
  int port = kAssetPort;
  if (!server_->bind_to_port("127.0.0.1", kAssetPort)) {
    port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) return Status::Error("gagal menyiapkan server halaman lokal di 127.0.0.1");
    LogLine("[Shell] port " + std::to_string(kAssetPort) +
            " is in use; serving the pages on port " + std::to_string(port) +
            " (the page's local storage there is not the usual one)");
  }
  std::string host = "127.0.0.1:" + std::to_string(port);
  origin_ = "http://" + host;
  server_->Get(".*", [host](const httplib::Request& request, httplib::Response& response) {
    Serve(host, request, response);
  });
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listen_done_ = true;
  });
  return Status::Ok();
}

}  // namespace dagamora::gtk_shell
