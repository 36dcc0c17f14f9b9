// Fixed times for the tests: printouts, clocks and stamps that must not
// depend on when the test runs.
#pragma once

#include <ctime>

namespace dagamora::testing {

// The broken-down time of a calendar date and time of day (`month` 1 to 12).
// Daylight saving is left for mktime() to decide.
inline std::tm CalendarTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

// 5 March 2025, 14:07:09: the time printed on every printout of the tests.
inline std::tm FixedPrintTime() { return CalendarTime(2025, 3, 5, 14, 7, 9); }

}  // namespace dagamora::testing
