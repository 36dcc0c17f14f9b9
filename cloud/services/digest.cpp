/*
 * SHA-256 digests and random tokens, both returned as lower-case hex through one shared encoder.
 */
#include "cloud/services/digest.h"

#include <openssl/sha.h>

#include "backend/platform/crypto/secure_random.h"

namespace dagamora::cloud {
namespace {

// Writes two characters per byte, high half first: byte 171 becomes "ab", so the output is twice
// the input length.
std::string Hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return Hex(digest, sizeof digest);
}

Result<std::string> NewToken() {
  unsigned char bytes[32];
  // A failure of the random source is returned as the error instead of a token.
  RETURN_IF_ERROR(SecureRandomBytes(bytes, sizeof bytes));
  return Hex(bytes, sizeof bytes);
}

}  // namespace dagamora::cloud
