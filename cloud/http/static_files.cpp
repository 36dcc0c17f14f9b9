/*
 * Serves files from a folder on disk for GET and HEAD. ServeStatic turns the request path into a
 * path relative to the folder and rejects unsafe segments. It then resolves that path with
 * realpath so links cannot lead outside the root. It answers either the file's content with a type
 * chosen by extension or, for download folders, the file's path for the server to send in pieces.
 * ServeStorage chooses between the downloads folder and the rest of the storage folder.
 */
#include "cloud/http/static_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cloud/http/edge.h"

namespace dagamora::cloud::http {
namespace {

// Case-sensitive suffix match in table order: "logo.png" gives image/png, while "LOGO.PNG" falls
// through to application/octet-stream.
std::string ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"}};
  for (const auto& [ext, type] : kTypes) {
    std::string_view e(ext);
    if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
      return type;
  }
  return "application/octet-stream";
}

// Empty segments, as in "a//b", pass; only whole "." or ".." segments are refused, so a name like
// "..notes" is allowed.
bool SafeRelative(const std::string& relative) {
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos)
    return false;
  std::stringstream segments(relative);
  for (std::string segment; std::getline(segments, segment, '/');) {
    if (segment == ".." || segment == ".") return false;
  }
  return true;
}

// The file's real path when it is a regular file inside `root`.
std::optional<std::string> Resolve(const std::string& root, const std::string& relative) {
  char real_root[PATH_MAX], real_file[PATH_MAX];
  if (!::realpath(root.c_str(), real_root)) return std::nullopt;
  // realpath resolves links, so a link inside root that points elsewhere produces a path that
  // fails the prefix test below.
  std::string candidate = std::string(real_root) + "/" + relative;
  if (!::realpath(candidate.c_str(), real_file)) return std::nullopt;
  // Comparing against root plus "/" keeps a sibling such as "/srv/web2" from passing for root
  // "/srv/web", and excludes the root itself.
  std::string file(real_file), base = std::string(real_root) + "/";
  if (file.compare(0, base.size(), base) != 0) return std::nullopt;
  struct stat info {};
  if (::stat(real_file, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return file;
}

std::optional<std::string> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // The whole file is read into memory; only as_download folders avoid this.
  content << in.rdbuf();
  return content.str();
}

Response NotFound() { return ErrorAnswer(Status::NotFound("Berkas tidak ditemukan")); }

}  // namespace

Response ServeStatic(const StaticFolder& folder, const Request& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    Response answer = JsonAnswer(405, {{"message", "Metode tidak diizinkan"}});
    answer.SetHeader("Allow", "GET, HEAD");
    return answer;
  }
  // Only the prefix's length is used, so the caller must send here only paths that begin with
  // folder.prefix.
  std::string relative = request.path.substr(folder.prefix.size());
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (!SafeRelative(relative)) return NotFound();
  // Without history_fallback an empty path stays empty and answers 404.
  if (relative.empty() && folder.history_fallback) relative = "index.html";
  std::optional<std::string> file =
      relative.empty() ? std::nullopt : Resolve(folder.root, relative);
  std::string last =
      relative.substr(relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/') + 1);
  // Example: a missing "orders/12" answers index.html, but a missing "assets/app.js" answers 404
  // because its last segment has a dot.
  if (!file && folder.history_fallback && last.find('.') == std::string::npos) {
    file = Resolve(folder.root, "index.html");
  }
  if (!file) return NotFound();
  Response answer;
  if (folder.as_download) {
    // Downloads may be large: sent from the file in pieces.
    std::string name = file->substr(file->rfind('/') + 1);
    answer.body_file = *file;
    answer.SetHeader("Content-Type", "application/octet-stream");
    answer.SetHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
    answer.SetHeader("X-Content-Type-Options", "nosniff");
    answer.SetHeader("Cache-Control", "no-cache");
    return answer;
  }
  std::optional<std::string> content = ReadAll(*file);
  if (!content) return NotFound();
  answer.SetContent(std::move(*content), ContentType(*file));
  // Hashed bundle names may be kept; index.html must be asked for again.
  answer.SetHeader("Cache-Control", file->size() >= 10 && file->ends_with("index.html")
                                        ? "no-cache"
                                        : "public, max-age=3600");
  return answer;
}

Response ServeStorage(const std::string& storage_dir, const Request& request) {
  if (request.path.starts_with("/storage/downloads/")) {
    // "/storage/downloads" without the trailing slash takes the second branch; it resolves to the
    // downloads directory, which is not a regular file, and answers 404.
    return ServeStatic({storage_dir + "/downloads", "/storage/downloads", false, true}, request);
  }
  return ServeStatic({storage_dir, "/storage", false, false}, request);
}

}  // namespace dagamora::cloud::http
