// multipart/form-data bodies, as the settings save and the product import
// send them.
//
// Errors: nullopt for a request that is not multipart/form-data with a
// boundary, or whose body does not follow it (no closing delimiter, a part
// without a name). Part bodies are copies; part heads other than
// Content-Disposition's name and filename are not kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/http/message.h"

namespace dagamora::cloud::http {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;  // set for a file part (possibly "")
  std::string body;
};

std::optional<std::vector<FormPart>> ParseMultipart(const ::dagamora::http::Request& request);

// A part of a multipart body held in a file: where its bytes lie.
struct FilePart {
  std::string name;
  std::optional<std::string> filename;
  uint64_t offset = 0, size = 0;
};

// The parts of a multipart/form-data body written to the file at `path`
// (Request::body_file), read in chunks, never whole. `content_type` is the
// request's Content-Type. Errors as ParseMultipart, and nullopt when the
// file cannot be read.
std::optional<std::vector<FilePart>> ScanMultipartFile(const std::string& content_type,
                                                       const std::string& path);

// `size` bytes at `offset` of the file at `path`; nullopt when unreadable.
std::optional<std::string> ReadFileRange(const std::string& path, uint64_t offset, size_t size);

}  // namespace dagamora::cloud::http
