#include "backend/platform/shell/gtk/asset_server.h"

#include <algorithm>

#include "backend/common/log.h"
#include "backend/platform/http/server.h"
#include "backend/platform/shell/embedded_assets.h"

namespace dagamora::gtk_shell {

namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

const EmbeddedAsset* FindAsset(std::string_view path) {
  const auto& assets = EmbeddedAssets();
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

http::Response Text(int status, std::string text, const char* type = kPlainText) {
  http::Response response;
  response.status = status;
  response.SetContent(std::move(text), type);
  return response;
}

http::Response Serve(const std::string& host, const http::Request& request) {
  // Only reading methods are served (HEAD answers like GET without a body).
  if (request.method != "GET" && request.method != "HEAD") {
    http::Response response;
    response.status = 404;
    return response;
  }
  // A page of another site that reaches us through a name resolving to
  // 127.0.0.1 (DNS rebinding) arrives with its own Host; it gets nothing.
  if (request.Header("Host") != host) return Text(421, "misdirected request");
  const std::string& path = request.path;
  const EmbeddedAsset* asset = FindAsset(path == "/" ? "/index.html" : path);
  const bool hashed = path.starts_with("/assets/");
  if (asset == nullptr && hashed) return Text(404, "not found");
  if (asset == nullptr) asset = FindAsset("/index.html");
  if (asset == nullptr) {
    return Text(404, "the web interface is missing from this build", "text/plain");
  }
  http::Response response;
  response.SetHeader("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetContent(std::string(asset->bytes.data(), asset->bytes.size()),
                      std::string(asset->mime_type));
  return response;
}

}  // namespace

AssetServer::AssetServer() = default;

AssetServer::~AssetServer() {
  if (server_) server_->Stop();
}

Status AssetServer::Start() {
  // The host string is known only once the port is; the handler reads it
  // after Start() has set it and before any request can arrive.
  auto host = std::make_shared<std::string>();
  http::Options options;
  options.worker_threads = 4;
  server_ = std::make_unique<http::Server>(
      options, [host](const http::Request& request) { return Serve(*host, request); });
  Status bound = server_->Listen("127.0.0.1", kAssetPort);
  if (!bound.ok()) {
    bound = server_->Listen("127.0.0.1", 0);
    if (!bound.ok()) return Status::Error("gagal menyiapkan server halaman lokal di 127.0.0.1");
    LogLine("[Shell] port " + std::to_string(kAssetPort) +
            " is in use; serving the pages on port " + std::to_string(server_->port()) +
            " (the page's local storage there is not the usual one)");
  }
  *host = "127.0.0.1:" + std::to_string(server_->port());
  origin_ = "http://" + *host;
  server_->Start();
  return Status::Ok();
}

}  // namespace dagamora::gtk_shell
