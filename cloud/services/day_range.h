// A range of a store's own days for the report lists, as the reports centre
// filters them: a time belongs to the day its store-local date names.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "backend/common/status.h"

namespace dagamora::cloud {

// yyyy-mm-dd, both ends included; an empty end leaves that side open, so the
// empty range holds every time.
struct DayRange {
  std::string from;
  std::string to;
};

// Epoch seconds [from, to) of the range's days at `utc_offset`; kInvalid
// naming the end that is not a date.
struct TimeBounds {
  int64_t from = std::numeric_limits<int64_t>::min() / 2;
  int64_t to = std::numeric_limits<int64_t>::max() / 2;
};
Result<TimeBounds> BoundsOf(const DayRange& days, int utc_offset);

}  // namespace dagamora::cloud
