// The page's view of a bound call, for tests that call through the registry.
#pragma once

#include <string>

#include "backend/api/method_registry.h"

namespace dagamora::testing {

// Runs `name` with `args_json` as the shell would. Returns the resolved JSON
// text ("null" for a method without a result) or "rejected: <error text>".
inline std::string PageCall(const MethodRegistry& registry, const std::string& name,
                            const std::string& args_json = "[]") {
  Result<std::string> result = registry.Call(name, args_json);
  return result.ok() ? *result : "rejected: " + result.status().message();
}

}  // namespace dagamora::testing
