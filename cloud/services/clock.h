// The services' source of the current time, so tests can move it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace dagamora::cloud {

// Seconds since the epoch (UTC). Must be safe to call from any thread.
using Clock = std::function<int64_t()>;

inline Clock SystemClock() {
  return [] { return static_cast<int64_t>(std::time(nullptr)); };
}

}  // namespace dagamora::cloud
