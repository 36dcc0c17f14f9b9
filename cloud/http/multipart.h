// multipart/form-data bodies, as the settings save and the product import
// send them.
//
// Errors: nullopt for a request that is not multipart/form-data with a
// boundary, or whose body does not follow it (no closing delimiter, a part
// without a name). Part bodies are copies; part heads other than
// Content-Disposition's name and filename are not kept.
#pragma once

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

}  // namespace dagamora::cloud::http
