#include "backend/services/bridge_origins.h"

// CMake passes the configured list; a build without it (an IDE compiling one
// file) trusts the web interface's local development address only.
#ifndef DAGAMORA_WEB_ORIGINS
#define DAGAMORA_WEB_ORIGINS "http://localhost:8000"
#endif

namespace dagamora {
namespace {

// Browsers send an origin in lower case and without the scheme's default
// port; a configured "https://Kasir.Example.id:443" must still match.
std::string NormaliseOrigin(std::string_view origin) {
  std::string out(origin);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct DefaultPort {
    std::string_view scheme, port;
  };
  for (DefaultPort d : {DefaultPort{"http://", ":80"}, DefaultPort{"https://", ":443"}}) {
    if (out.starts_with(d.scheme) && out.ends_with(d.port) &&
        out.size() > d.scheme.size() + d.port.size()) {
      out.resize(out.size() - d.port.size());
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ParseWebOrigins(std::string_view list) {
  std::vector<std::string> origins;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(start, end - start);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t' || entry.back() == '/')) {
      entry.remove_suffix(1);
    }
    if (!entry.empty()) origins.push_back(NormaliseOrigin(entry));
    start = end + 1;
  }
  return origins;
}

std::vector<std::string> DefaultTrustedWebOrigins() {
  return ParseWebOrigins(DAGAMORA_WEB_ORIGINS);
}

}  // namespace dagamora
