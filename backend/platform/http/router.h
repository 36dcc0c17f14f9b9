// Router: method and path pattern to handler.
//
// A pattern is a path whose segments are literal ("/products") or a
// parameter in braces ("/products/{id}") matching one non-empty segment; the
// matched text lands in Request::path_params. Paths compare exactly: no
// trailing-slash or letter-case folding. HEAD falls back to the GET route.
// Literal segments win over parameters at the same position when both match.
//
// An unknown path answers 404 and a known path with another method 405 (with
// an Allow header); both answers can be replaced.
//
// Threads: build the routes first, then Route() from any number of threads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/platform/http/message.h"

namespace dagamora::http {

class Router {
 public:
  Router();

  // Adds a route; a later route for the same method and pattern is ignored.
  void Add(std::string method, const std::string& pattern, Handler handler);

  // Answers an unknown path; by default a 404 with an empty body.
  void SetNotFound(Handler handler) { not_found_ = std::move(handler); }
  // Answers a known path with another method; by default a 405 with an empty body.
  // The router adds the Allow header.
  void SetMethodNotAllowed(Handler handler) { method_not_allowed_ = std::move(handler); }

  // "METHOD /pattern" of every route, in the order added.
  std::vector<std::string> Names() const;

  // Runs the handler of the matching route on a copy of `request` carrying
  // the path parameters.
  Response Route(const Request& request) const;

 private:
  struct Entry {
    std::string method;
    std::vector<std::string> segments;  // "{name}" for parameters
    Handler handler;
  };

  // Routes matching `segments` for any method, best first.
  std::vector<const Entry*> Matches(const std::vector<std::string>& segments) const;

  std::vector<Entry> routes_;
  Handler not_found_;
  Handler method_not_allowed_;
};

}  // namespace dagamora::http
