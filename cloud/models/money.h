// Conversions at the JSON edge. Amounts travel as JSON numbers of rupiah
// (12500.5) and are kept as whole hundredths (1250050); counts must be whole.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "cloud/models/records.h"

namespace dagamora::cloud {

// Rupiah to hundredths, rounded half away from zero; nullopt for NaN,
// infinities and amounts beyond Rp 10^13.
inline std::optional<Money> MoneyFromRupiah(double rupiah) {
  if (!std::isfinite(rupiah) || std::fabs(rupiah) > 1e13) return std::nullopt;
  return static_cast<Money>(std::llround(rupiah * kHundredths));
}

inline double MoneyToRupiah(Money money) { return static_cast<double>(money) / kHundredths; }

// A whole count from a JSON number; nullopt for fractions and huge values.
inline std::optional<int64_t> WholeFromNumber(double number) {
  if (!std::isfinite(number) || std::fabs(number) > 9e15 || std::trunc(number) != number) {
    return std::nullopt;
  }
  return static_cast<int64_t>(number);
}

}  // namespace dagamora::cloud
