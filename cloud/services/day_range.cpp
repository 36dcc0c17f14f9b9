#include "cloud/services/day_range.h"

#include <optional>

#include "cloud/services/local_time.h"

namespace dagamora::cloud {
namespace {

// The first second of the store-local day `date`; nullopt for a text that
// is not a possible yyyy-mm-dd date.
std::optional<int64_t> DayStart(const std::string& date, int utc_offset) {
  if (date.size() != 10) return std::nullopt;
  std::optional<int64_t> utc_midnight = ParseLocal(date + "T00:00:00Z");
  if (!utc_midnight) return std::nullopt;
  return *utc_midnight - utc_offset;
}

}  // namespace

Result<TimeBounds> BoundsOf(const DayRange& days, int utc_offset) {
  TimeBounds bounds;
  if (!days.from.empty()) {
    std::optional<int64_t> start = DayStart(days.from, utc_offset);
    if (!start)
      return Status::Error(StatusCode::kInvalid, "from harus berupa tanggal (YYYY-MM-DD)");
    bounds.from = *start;
  }
  if (!days.to.empty()) {
    std::optional<int64_t> start = DayStart(days.to, utc_offset);
    if (!start) return Status::Error(StatusCode::kInvalid, "to harus berupa tanggal (YYYY-MM-DD)");
    bounds.to = *start + 86400;
  }
  return bounds;
}

}  // namespace dagamora::cloud
