// EAN-13 codes for products imported without a barcode.
//
// Generated codes lie in the in-store range (first three digits 200 to 299,
// which GS1 keeps for a store's own numbering, so they never collide with a
// maker's printed code) and end in a valid check digit, so the shop can print
// them as labels that any scanner reads.
//
// Thread safety: pure functions; GenerateStoreEan13 calls `is_taken` and
// `random` on the calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "backend/common/status.h"

namespace dagamora::cloud {

// Tries before GenerateStoreEan13 gives up: with 10^10 codes in the range a
// store would need billions of products to use them up.
inline constexpr int kEan13Attempts = 64;

// The check digit ('0'..'9') of the first twelve digits, or 0 when `first12`
// is not exactly twelve ASCII digits.
char Ean13CheckDigit(std::string_view first12);

// Thirteen digits whose last one is the check digit of the others.
bool IsValidEan13(std::string_view code);

// A code "2dd ddddddddd c" that `is_taken` answers false for. `random`
// supplies 64-bit values (default: the kernel's secure random, so two
// instances of the service do not walk the same sequence). Errors: the
// random source failed, or kEan13Attempts codes in a row were taken.
Result<std::string> GenerateStoreEan13(const std::function<bool(std::string_view)>& is_taken,
                                       const std::function<uint64_t()>& random = {});

}  // namespace dagamora::cloud
