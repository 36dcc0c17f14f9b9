// The plain request and response that HTTP handlers see, free of the
// library underneath (Boost.Beast), so handlers and their tests need nothing
// but this header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dagamora::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // the request target as sent, query included
  std::string path;    // the target's path, percent-decoded ('+' stays '+')
  std::string query;   // the raw text after '?', empty when there is none
  Headers headers;     // in arrival order, names as sent
  std::string body;    // empty when the request has no Content-Length or chunks
  // The file holding the body when Options::body_to_file chose this request
  // (then `body` is empty); "" otherwise. The server removes it after the
  // handler returns.
  std::string body_file;
  std::string remote_host;  // the caller's address: "::ffff:127.0.0.1", "::1", "10.0.0.5"
  uint16_t remote_port = 0;
  std::map<std::string, std::string> path_params;  // filled by the router

  // The first header of that name (any letter case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The first query parameter of that name, percent- and '+'-decoded; "" when absent.
  std::string QueryParam(std::string_view name) const;
  // A path parameter of the matched route ("id" for "/products/{id}"); "" when absent.
  std::string PathParam(const std::string& name) const;
};

struct Response {
  int status = 200;
  Headers headers;  // sent in this order; Content-Length and Connection are the server's
  std::string body;
  // When set (and `body` empty), the body is this file, read and sent in
  // pieces, so a large file is never held whole in memory. A file that
  // cannot be opened answers 500.
  std::string body_file;
  // Closes the connection after this answer.
  bool close = false;

  // Replaces every header of that name (any letter case) with one.
  void SetHeader(std::string_view name, std::string value);
  // The first header of that name (any letter case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  void SetContent(std::string content, std::string content_type);
};

// Answers one request. Runs on a worker thread, possibly many at once.
using Handler = std::function<Response(const Request&)>;

// Case-insensitive ASCII comparison, as header names compare.
bool NameEquals(std::string_view a, std::string_view b);

// Percent-decodes `text`; with `plus_is_space`, '+' becomes ' ' (query texts).
// Malformed escapes stay as they are.
std::string PercentDecode(std::string_view text, bool plus_is_space);

}  // namespace dagamora::http
