// Barcodes the store makes itself: EAN-13 in the in-store range 200-299,
// with a valid check digit.
#pragma once

#include <string>

#include "backend/common/status.h"

namespace dagamora::cloud {

// A random in-store EAN-13 ("2" + 11 random digits, the second one making
// 200-299, + check digit). Uniqueness in a store is the caller's to ensure.
Result<std::string> NewInStoreBarcode();
// The EAN-13 check digit of the first 12 digits of `digits`.
char Ean13CheckDigit(const std::string& digits);

}  // namespace dagamora::cloud
