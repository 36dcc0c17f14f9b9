// Files served from a folder: the built web interface at "/" (an unknown
// path without a file extension answers index.html, so the page's own routes
// survive a reload) and uploaded files under "/storage/".
//
// A path with a ".." or "." segment, a NUL, or one that leaves the folder
// through a link answers 404; only regular files are served.
// Threads: safe from any worker; reads the disk on each request.
#pragma once

#include <string>

#include "backend/platform/http/message.h"

namespace dagamora::cloud::http {

struct StaticFolder {
  std::string root;    // the folder served
  std::string prefix;  // the path prefix it is served under ("" or "/storage")
  bool history_fallback = false;
  // Files to save rather than show: application/octet-stream with
  // Content-Disposition: attachment and the file's own name.
  bool as_download = false;
};

// Answers GET and HEAD for `folder`; other methods 405, JSON.
::dagamora::http::Response ServeStatic(const StaticFolder& folder,
                                       const ::dagamora::http::Request& request);

// The uploads folder served at "/storage/": the program downloads under
// "/storage/downloads/" as files to save, the rest (logos) as they are.
::dagamora::http::Response ServeStorage(const std::string& storage_dir,
                                        const ::dagamora::http::Request& request);

}  // namespace dagamora::cloud::http
