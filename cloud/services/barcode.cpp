/*
 * Generates random in-store EAN-13 codes and computes the EAN-13 check digit.
 */
#include "cloud/services/barcode.h"

#include "backend/platform/crypto/secure_random.h"

namespace dagamora::cloud {

char Ean13CheckDigit(const std::string& digits) {
  int sum = 0;
  // `digits` must hold at least 12 characters. Weights alternate 1, 3 starting from the first
  // digit. A weighted sum of 87 gives (10 - 7) % 10 = 3, while a sum ending in 0 gives 0 through
  // the outer % 10.
  for (size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

Result<std::string> NewInStoreBarcode() {
  unsigned char bytes[11];
  RETURN_IF_ERROR(SecureRandomBytes(bytes, sizeof bytes));
  std::string code = "2";
  // 250 of 256 byte values keep the digits uniform.
  for (unsigned char b : bytes) {
    // A byte of 250-255 is redrawn because 256 is not a multiple of 10.
    while (b >= 250) {
      RETURN_IF_ERROR(SecureRandomBytes(&b, 1));
    }
    code += static_cast<char>('0' + b % 10);
  }
  code += Ean13CheckDigit(code);
  return code;
}

}  // namespace dagamora::cloud
