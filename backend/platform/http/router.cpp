/*
 * Matches a request to a registered route by splitting its path into segments and comparing them
 * with each route's pattern segments. Matching routes are ranked by how many of their segments are
 * literal. Route() then takes the best match whose method equals the request's, trying GET as well
 * for HEAD. It copies the request only when the chosen pattern has parameters to put into
 * path_params.
 */
#include "backend/platform/http/router.h"

#include <algorithm>

namespace dagamora::http {
namespace {

// "/a/b" → {"a", "b"}; "/" → {""}; "/a/" → {"a", ""}.
std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> segments;
  // Only one leading slash is removed, so "//a" splits into {"", "a"}.
  if (path.starts_with('/')) path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    // When no slash is left, substr takes the rest, so the final segment is always pushed, even
    // when empty.
    segments.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

bool IsParameter(const std::string& segment) {
  // At least one character must sit between the braces, so "{}" counts as a literal segment.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// How well `pattern` matches: -1 for no match, else the number of literal
// segments (more literal is more specific).
int Score(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return -1;
  int literal = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsParameter(pattern[i])) {
      // An empty path segment, as in "/products/" against "/products/{id}", never fills a
      // parameter.
      if (path[i].empty()) return -1;
    } else if (pattern[i] == path[i]) {
      ++literal;
    } else {
      return -1;
    }
  }
  return literal;
}

Response Empty(int status) {
  Response response;
  response.status = status;
  return response;
}

}  // namespace

Router::Router()
    : not_found_([](const Request&) { return Empty(404); }),
      method_not_allowed_([](const Request&) { return Empty(405); }) {}

void Router::Add(std::string method, const std::string& pattern, Handler handler) {
  std::vector<std::string> segments = Split(pattern);
  for (const Entry& route : routes_) {
    // A pattern that splits to the same segments under the same method keeps the first handler.
    if (route.method == method && route.segments == segments) return;
  }
  routes_.push_back({std::move(method), std::move(segments), std::move(handler)});
}

std::vector<const Router::Entry*> Router::Matches(const std::vector<std::string>& segments) const {
  std::vector<std::pair<int, const Entry*>> scored;
  for (const Entry& route : routes_) {
    int score = Score(route.segments, segments);
    if (score >= 0) scored.emplace_back(score, &route);
  }
  // The stable sort keeps insertion order among equal scores; for path "/products/new",
  // "/products/new" (score 2) ranks before "/products/{id}" (score 1).
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const Entry*> out;
  for (const auto& [score, route] : scored) out.push_back(route);
  return out;
}

std::vector<std::string> Router::Names() const {
  std::vector<std::string> names;
  for (const Entry& entry : routes_) {
    std::string name = entry.method + " ";
    for (const std::string& segment : entry.segments) name += "/" + segment;
    names.push_back(name);
  }
  return names;
}

Response Router::Route(const Request& request) const {
  std::vector<std::string> segments = Split(request.path);
  std::vector<const Entry*> matches = Matches(segments);
  if (matches.empty()) return not_found_(request);

  const Entry* chosen = nullptr;
  // The request's own method is tried first, then "GET" only for HEAD; the null slot is skipped,
  // and a route already chosen skips the second pass.
  for (const char* method : {request.method.c_str(), request.method == "HEAD" ? "GET" : nullptr}) {
    if (method == nullptr || chosen != nullptr) continue;
    for (const Entry* route : matches) {
      if (route->method == method) {
        chosen = route;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    std::string allow;
    for (const Entry* route : matches) {
      // Builds Allow from the matching routes' methods in best-match order, skipping any name the
      // text already contains.
      if (allow.find(route->method) != std::string::npos) continue;
      allow += (allow.empty() ? "" : ", ") + route->method;
    }
    Response response = method_not_allowed_(request);
    response.SetHeader("Allow", allow);
    return response;
  }

  bool has_parameters = std::any_of(chosen->segments.begin(), chosen->segments.end(), IsParameter);
  if (!has_parameters) return chosen->handler(request);
  Request routed = request;
  // Both vectors have the same size because Score rejects patterns of another length; "{id}"
  // stores its text under the key "id".
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string& pattern = chosen->segments[i];
    if (IsParameter(pattern)) {
      routed.path_params[pattern.substr(1, pattern.size() - 2)] = segments[i];
    }
  }
  return chosen->handler(routed);
}

}  // namespace dagamora::http
