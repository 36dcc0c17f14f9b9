/*
 * Computes EAN-13 check digits and draws codes that start with "2". GenerateStoreEan13 takes
 * values from the injected `random`, or from the platform's secure random bytes when none is
 * given. Each value is reduced into the range, padded and completed with its check digit, and the
 * first code that `is_taken` rejects is returned, within kEan13Attempts tries.
 */
#include "cloud/import/ean13.h"

#include <optional>

#include "backend/platform/crypto/secure_random.h"

namespace dagamora::cloud {
namespace {

// Codes after the leading "2": 10^11 values, i.e. 200000000000..299999999999.
constexpr uint64_t kRangeSize = 100'000'000'000;

std::optional<uint64_t> SecureRandom64() {
  uint64_t value = 0;
  if (!SecureRandomBytes(&value, sizeof value).ok()) return std::nullopt;
  return value;
}

}  // namespace

char Ean13CheckDigit(std::string_view first12) {
  // 0 signals bad input: a wrong length or a non-digit.
  if (first12.size() != 12) return 0;
  int sum = 0;
  for (size_t i = 0; i < 12; ++i) {
    char c = first12[i];
    if (c < '0' || c > '9') return 0;
    sum += (c - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // Weights alternate 1, 3 from the left. For "200000000000" the sum is 2, so the check digit is
  // (10 - 2) % 10 = 8.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool IsValidEan13(std::string_view code) {
  return code.size() == 13 && Ean13CheckDigit(code.substr(0, 12)) == code[12];
}

Result<std::string> GenerateStoreEan13(const std::function<bool(std::string_view)>& is_taken,
                                       const std::function<uint64_t()>& random) {
  for (int attempt = 0; attempt < kEan13Attempts; ++attempt) {
    uint64_t value = 0;
    if (random) {
      value = random();
    } else if (std::optional<uint64_t> drawn = SecureRandom64()) {
      value = *drawn;
    } else {
      return Status::Error("gagal membuat barcode: sumber acak tidak tersedia");
    }
    // The modulo bias over 2^64 is below 10^-8: irrelevant for picking a label.
    std::string digits = std::to_string(value % kRangeSize);
    // Zero-padding to eleven digits keeps the code at twelve digits before the check digit. For
    // example, a value of 42 gives "200000000042".
    std::string code = "2" + std::string(11 - digits.size(), '0') + digits;
    code += Ean13CheckDigit(code);
    if (!is_taken(code)) return code;
  }
  return Status::Error("gagal membuat barcode unik; coba impor lagi");
}

}  // namespace dagamora::cloud
