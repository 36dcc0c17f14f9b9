// SHA-256 and random tokens (OpenSSL libcrypto, the kernel's randomness).
#pragma once

#include <string>
#include <string_view>

#include "backend/common/status.h"

namespace dagamora::cloud {

// Lower-case hex of the SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);
// A new 256-bit random token as 64 lower-case hex characters.
Result<std::string> NewToken();

}  // namespace dagamora::cloud
