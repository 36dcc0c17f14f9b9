/*
 * Converts between epoch seconds and local calendar text at a fixed UTC offset in seconds. Split
 * and EpochOf carry both directions: Split turns an epoch into local date and time fields, and
 * EpochOf gives the epoch of a local midnight. The formatters, the parser and the day and month
 * starts are built on these two.
 */
#include "cloud/services/local_time.h"

#include <chrono>
#include <cstdio>

namespace dagamora::cloud {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int64_t kDay = 86400;

// Rounds toward negative infinity: FloorDiv(-1, 86400) gives 0 - 1 = -1, where plain division
// would give 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Parts {
  int year;
  unsigned month, day, hour, minute, second;
};

// Floor division keeps second_of_day within 0 to 86399 even for times before 1970, so the hour,
// minute and second stay valid.
Parts Split(int64_t epoch, int offset) {
  int64_t local = epoch + offset;
  int64_t day_number = FloorDiv(local, kDay);
  int64_t second_of_day = local - day_number * kDay;
  year_month_day date{sys_days{days{day_number}}};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(second_of_day / 3600),
          static_cast<unsigned>(second_of_day % 3600 / 60),
          static_cast<unsigned>(second_of_day % 60)};
}

int64_t EpochOf(std::chrono::year_month_day date, int offset) {
  // For example, 1970-01-02 at offset 25200 gives 1 * 86400 - 25200 = 61200.
  return static_cast<int64_t>(sys_days{date}.time_since_epoch().count()) * kDay - offset;
}

}  // namespace

std::optional<int> ZoneOffset(const std::string& zone) {
  // Offsets are seconds east of UTC; any other zone name gives nullopt.
  if (zone == "Asia/Jakarta") return 7 * 3600;
  if (zone == "Asia/Makassar") return 8 * 3600;
  if (zone == "Asia/Jayapura") return 9 * 3600;
  return std::nullopt;
}

int ZoneOffsetOrDefault(const std::string& zone) { return ZoneOffset(zone).value_or(7 * 3600); }

// For example, epoch 0 at offset 25200 gives "1970-01-01T07:00:00+07:00".
std::string FormatLocal(int64_t epoch, int offset) {
  Parts p = Split(epoch, offset);
  char sign = offset < 0 ? '-' : '+';
  int magnitude = offset < 0 ? -offset : offset;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", p.year, p.month,
                p.day, p.hour, p.minute, p.second, sign, magnitude / 3600, magnitude % 3600 / 60);
  return text;
}

std::optional<int64_t> ParseLocal(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction] then Z or +HH:MM / -HH:MM; digits only where digits stand.
  auto digits = [&](size_t at, size_t count, int* out) {
    // Reads exactly `count` digits at `at`; a short text or any non-digit fails.
    if (at + count > text.size()) return false;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    *out = value;
    return true;
  };
  auto at = [&](size_t i, char c) { return i < text.size() && text[i] == c; };
  int y, mo, d, h, mi, s;
  if (!digits(0, 4, &y) || !at(4, '-') || !digits(5, 2, &mo) || !at(7, '-') || !digits(8, 2, &d) ||
      !at(10, 'T') || !digits(11, 2, &h) || !at(13, ':') || !digits(14, 2, &mi) || !at(16, ':') ||
      !digits(17, 2, &s)) {
    return std::nullopt;
  }
  // A fraction of a second (browsers send milliseconds) is read and dropped.
  size_t zone_at = 19;
  if (at(19, '.')) {
    size_t end = 20;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // A dot must be followed by one to nine digits; anything else is refused.
    if (end == 20 || end - 20 > 9) return std::nullopt;
    zone_at = end;
  }
  int offset = 0;
  const size_t rest = text.size() - zone_at;
  // After the seconds or fraction, only "Z" or a six-character "+HH:MM" or "-HH:MM" may remain.
  if (rest == 1 && at(zone_at, 'Z')) {
    offset = 0;
  } else if (rest == 6 && (at(zone_at, '+') || at(zone_at, '-')) && at(zone_at + 3, ':')) {
    int oh, om;
    if (!digits(zone_at + 1, 2, &oh) || !digits(zone_at + 4, 2, &om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (text[zone_at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  using namespace std::chrono;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // date.ok() refuses days such as February 30, and a second of 60 is refused.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // For example, "1970-01-01T07:00:00+07:00" gives (0 - 25200) + 25200 = 0.
  return EpochOf(date, offset) + h * 3600 + mi * 60 + s;
}

// The same local fields as FormatLocal, with a space instead of "T" and no offset.
std::string FormatLocalPlain(int64_t epoch, int offset) {
  Parts p = Split(epoch, offset);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

int64_t LocalDayStart(int64_t epoch, int offset) {
  // For example, epoch 0 at offset 25200 gives 0 * 86400 - 25200 = -25200, which is local
  // midnight.
  return FloorDiv(epoch + offset, kDay) * kDay - offset;
}

int64_t LocalMonthStart(int64_t epoch, int offset) {
  Parts p = Split(epoch, offset);
  using namespace std::chrono;
  // Day 1 of the local year and month of `epoch`, as an epoch.
  return EpochOf(year{p.year} / month{p.month} / day{1}, offset);
}

int64_t LocalNextMonthStart(int64_t epoch, int offset) {
  Parts p = Split(epoch, offset);
  using namespace std::chrono;
  // Adding one month to day 1 carries December into January of the next year, and day 1 always
  // exists.
  return EpochOf(year_month_day{year{p.year} / month{p.month} / day{1}} + months{1}, offset);
}

}  // namespace dagamora::cloud
