#include "cloud/http/multipart.h"

#include <cctype>
#include <string_view>

namespace dagamora::cloud::http {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of `key` in a header's parameters (`; key="value"` or `; key=value`).
std::optional<std::string> Parameter(std::string_view header, std::string_view key) {
  std::string lower = Lower(header);
  size_t at = 0;
  while ((at = lower.find(key, at)) != std::string::npos) {
    bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ';
    size_t eq = at + key.size();
    if (!starts || eq >= lower.size() || lower[eq] != '=') {
      at += key.size();
      continue;
    }
    size_t begin = eq + 1;
    if (begin < header.size() && header[begin] == '"') {
      size_t end = header.find('"', begin + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(header.substr(begin + 1, end - begin - 1));
    }
    size_t end = header.find(';', begin);
    std::string_view value =
        header.substr(begin, end == std::string_view::npos ? header.npos : end - begin);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FormPart>> ParseMultipart(const ::dagamora::http::Request& request) {
  std::string type = request.Header("Content-Type");
  if (Lower(type).rfind("multipart/form-data", 0) != 0) return std::nullopt;
  auto boundary = Parameter(type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  std::string_view body = request.body;
  size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  std::vector<FormPart> parts;
  for (;;) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return std::nullopt;
    std::string_view head = body.substr(at, head_end - at);
    size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string_view::npos) return std::nullopt;
    FormPart part;
    part.body = std::string(body.substr(head_end + 4, next - head_end - 4));
    for (size_t line_start = 0; line_start <= head.size();) {
      size_t line_end = head.find("\r\n", line_start);
      std::string_view line = head.substr(
          line_start, line_end == std::string_view::npos ? head.npos : line_end - line_start);
      if (Lower(line).rfind("content-disposition:", 0) == 0) {
        std::string_view value = line.substr(20);
        part.name = Parameter(value, "name").value_or("");
        part.filename = Parameter(value, "filename");
      }
      if (line_end == std::string_view::npos) break;
      line_start = line_end + 2;
    }
    if (part.name.empty()) return std::nullopt;
    parts.push_back(std::move(part));
    at = next + 2;
  }
}

}  // namespace dagamora::cloud::http
