// The service's OpenAPI 3 document (cloud/http/openapi.json), built into the
// program so the answer never depends on the working folder.
#pragma once

#include <string_view>

namespace dagamora::cloud::http {

std::string_view OpenApiDocument();

}  // namespace dagamora::cloud::http
