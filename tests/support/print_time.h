// The fixed local time on the printouts of the tests: a printout shows the
// time it was made, and a fixed one keeps the expected bytes stable.
#pragma once

#include <ctime>

namespace dagamora::testing {

// 5 March 2025, 14:07:09: the time printed on every printout of the tests.
inline std::tm FixedPrintTime() {
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  return t;
}

}  // namespace dagamora::testing
