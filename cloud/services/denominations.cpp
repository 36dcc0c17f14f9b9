/*
 * Checks a shift's denomination count text against its money amount. The JSON is parsed; it must
 * hold exactly the ten values of kValues as keys, each with a whole count from 0 to kMaxCount. The
 * summed value must then equal `amount`.
 */
#include "cloud/services/denominations.h"

#include <nlohmann/json.hpp>

namespace dagamora::cloud {
namespace {

constexpr int64_t kValues[] = {100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100};
constexpr int64_t kMaxCount = 1'000'000;

Status Invalid(const std::string& message) {
  return Status::Error(StatusCode::kInvalid, "Rincian pecahan tidak valid: " + message);
}

}  // namespace

Status CheckDenominations(const std::string& text, Money amount) {
  nlohmann::json counts = nlohmann::json::parse(text, nullptr, false);
  if (counts.is_discarded() || !counts.is_object()) return Invalid("harus objek JSON");
  // A size of ten, together with every kValues key being found below, means the object can hold no
  // extra key.
  if (counts.size() != std::size(kValues)) return Invalid("harus berisi 10 pecahan");
  Money total = 0;
  for (int64_t value : kValues) {
    auto it = counts.find(std::to_string(value));
    if (it == counts.end()) return Invalid("pecahan " + std::to_string(value) + " tidak ada");
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > kMaxCount) {
      return Invalid("jumlah pecahan " + std::to_string(value) + " harus bilangan bulat >= 0");
    }
    // Each value times its count is scaled by kHundredths before summing. For example, a single
    // "100000" note with all other counts 0 adds 100000 * kHundredths, which must equal amount.
    total += value * it->get<int64_t>() * kHundredths;
  }
  if (total != amount) return Invalid("total pecahan tidak sama dengan jumlah uang");
  return Status::Ok();
}

}  // namespace dagamora::cloud
