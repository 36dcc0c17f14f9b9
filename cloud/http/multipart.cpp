/*
 * Splits multipart/form-data bodies into named parts, either from a body held in memory or from
 * one written to a file. Boundary checks the Content-Type and yields the boundary, Parameter pulls
 * name, filename and boundary out of header parameters, and both parsers walk from delimiter to
 * delimiter until a closing "--". ParseMultipart copies each part's bytes. ScanMultipartFile first
 * records every delimiter's file offset in one chunked pass, then reads only each part's head and
 * reports the body as an offset and size for ReadFileRange to fetch later.
 */
#include "cloud/http/multipart.h"

#include <fcntl.h>
#include <unistd.h>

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
  // Only the search runs on the lowercased copy and values are cut from the original `header`, so
  // `key` must be lowercase and a filename keeps its case; lowering keeps every byte in place, so
  // offsets match between the two.
  std::string lower = Lower(header);
  size_t at = 0;
  while ((at = lower.find(key, at)) != std::string::npos) {
    // A match counts only at the start or after ';' or ' ', so a search for "name" in `form-data;
    // name="a"; filename="b"` passes over the hit inside filename, which follows an 'e'.
    bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ';
    size_t eq = at + key.size();
    if (!starts || eq >= lower.size() || lower[eq] != '=') {
      at += key.size();
      continue;
    }
    size_t begin = eq + 1;
    // A quoted value runs to the next quote, with no escape handling, and an unclosed quote gives
    // nullopt; an unquoted value runs to the next ';' or the end, with trailing spaces dropped.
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

// The part's name and filename from its head lines.
void ReadPartHead(std::string_view head, std::string* name, std::optional<std::string>* filename) {
  for (size_t line_start = 0; line_start <= head.size();) {
    size_t line_end = head.find("\r\n", line_start);
    std::string_view line = head.substr(
        line_start, line_end == std::string_view::npos ? head.npos : line_end - line_start);
    // A case-insensitive prefix test; 20 is the length of "content-disposition:". A later such
    // line overwrites an earlier one's name and filename.
    if (Lower(line).rfind("content-disposition:", 0) == 0) {
      std::string_view value = line.substr(20);
      *name = Parameter(value, "name").value_or("");
      *filename = Parameter(value, "filename");
    }
    if (line_end == std::string_view::npos) break;
    line_start = line_end + 2;
  }
}

std::optional<std::string> Boundary(const std::string& content_type) {
  if (Lower(content_type).rfind("multipart/form-data", 0) != 0) return std::nullopt;
  auto boundary = Parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  return boundary;
}

class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Up to `size` bytes at `offset` (fewer at the end of the file).
  std::optional<std::string> Read(uint64_t offset, size_t size) {
    std::string out(size, '\0');
    size_t got = 0;
    // pread may return fewer bytes than asked, so it loops at explicit offsets; a zero return ends
    // the read short at the end of the file, and an error drops everything already read.
    while (got < size) {
      ssize_t n = ::pread(fd_, out.data() + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> ReadFileRange(const std::string& path, uint64_t offset, size_t size) {
  FileReader reader(path);
  if (!reader.ok()) return std::nullopt;
  auto bytes = reader.Read(offset, size);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

std::optional<std::vector<FilePart>> ScanMultipartFile(const std::string& content_type,
                                                       const std::string& path) {
  auto boundary = Boundary(content_type);
  if (!boundary) return std::nullopt;
  FileReader reader(path);
  if (!reader.ok()) return std::nullopt;
  constexpr size_t kChunk = 256 * 1024;
  constexpr size_t kMaxHead = 16 * 1024;
  // Every "--boundary" that starts the file or follows a CRLF: the stream is
  // read as if it began with CRLF, with the pattern's length less one kept
  // between chunks so a delimiter split across two is still found.
  const std::string pattern = "\r\n--" + *boundary;
  std::vector<uint64_t> delimiters;  // file offsets of "--boundary"
  std::string window = "\r\n";
  int64_t base = -2;  // the file offset of window[0]
  for (uint64_t offset = 0;; offset += kChunk) {
    auto chunk = reader.Read(offset, kChunk);
    if (!chunk) return std::nullopt;
    window += *chunk;
    for (size_t at = 0; (at = window.find(pattern, at)) != std::string::npos;
         at += pattern.size()) {
      // `at` indexes the window, which starts at file offset `base`, and +2 skips the CRLF. With
      // boundary "abc" and a file starting "--abc\r\n", the window matches at 0 and records -2 + 0
      // + 2 = 0.
      delimiters.push_back(static_cast<uint64_t>(base + static_cast<int64_t>(at) + 2));
    }
    if (chunk->size() < kChunk) break;
    // Keeping one byte fewer than the pattern means a recorded match is never seen twice, while a
    // pattern cut at the chunk edge is completed by the next chunk: a pattern of 7 bytes keeps 6.
    size_t keep = std::min(window.size(), pattern.size() - 1);
    base += static_cast<int64_t>(window.size() - keep);
    window.erase(0, window.size() - keep);
  }
  const uint64_t delimiter_size = boundary->size() + 2;
  std::vector<FilePart> parts;
  for (size_t i = 0; i < delimiters.size(); ++i) {
    uint64_t after = delimiters[i] + delimiter_size;
    auto tail = reader.Read(after, 2);
    if (!tail) return std::nullopt;
    // The two bytes after "--boundary" decide: "--" ends the body, even with no parts before it;
    // CRLF opens a part, which needs a later delimiter to close it.
    if (*tail == "--") return parts;  // the closing delimiter
    if (*tail != "\r\n" || i + 1 == delimiters.size()) return std::nullopt;
    uint64_t head_start = after + 2;
    uint64_t part_end = delimiters[i + 1] - 2;  // the CRLF before the next delimiter
    if (part_end < head_start) return std::nullopt;
    auto head = reader.Read(
        head_start, static_cast<size_t>(std::min<uint64_t>(kMaxHead, part_end - head_start + 4)));
    if (!head) return std::nullopt;
    size_t head_end = head->find("\r\n\r\n");
    if (head_end == std::string::npos || head_start + head_end + 4 > part_end + 2) {
      return std::nullopt;
    }
    FilePart part;
    ReadPartHead(std::string_view(*head).substr(0, head_end), &part.name, &part.filename);
    if (part.name.empty()) return std::nullopt;
    part.offset = head_start + head_end + 4;
    // A blank line reaching into the CRLF before the next delimiter would start the body past
    // part_end, so it is refused.
    if (part.offset > part_end) return std::nullopt;
    part.size = part_end - part.offset;
    parts.push_back(std::move(part));
  }
  return std::nullopt;  // no closing delimiter
}

std::optional<std::vector<FormPart>> ParseMultipart(const ::dagamora::http::Request& request) {
  auto boundary = Boundary(request.Header("Content-Type"));
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  std::string_view body = request.body;
  // The first delimiter may appear anywhere, so any preamble is skipped; later delimiters must
  // follow a CRLF, which is left out of the part body.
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
