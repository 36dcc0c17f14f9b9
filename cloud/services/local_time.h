// Store-local times. Indonesia's three zones have fixed offsets and no
// daylight saving, so a zone is just its offset from UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dagamora::cloud {

// Seconds east of UTC for "Asia/Jakarta" (+07), "Asia/Makassar" (+08) and
// "Asia/Jayapura" (+09); nullopt for any other name.
std::optional<int> ZoneOffset(const std::string& zone);
// Asia/Jakarta's offset for names ZoneOffset does not know.
int ZoneOffsetOrDefault(const std::string& zone);

// RFC 3339 with the offset, e.g. "2025-01-31T23:59:59+07:00".
std::string FormatLocal(int64_t epoch_seconds, int offset_seconds);
// Reads FormatLocal's form back ("Z" also stands for +00:00, and a fraction
// of 1-9 digits after the seconds is dropped, so a browser's
// "2025-01-31T16:59:59.123Z" reads); nullopt for any other text or an
// impossible date, time or offset.
std::optional<int64_t> ParseLocal(const std::string& text);
// "2025-01-31 23:59:59": the local date and time a receipt shows.
std::string FormatLocalPlain(int64_t epoch_seconds, int offset_seconds);

// The first second of the local day, and of the local month, holding `epoch`.
int64_t LocalDayStart(int64_t epoch_seconds, int offset_seconds);
int64_t LocalMonthStart(int64_t epoch_seconds, int offset_seconds);
// The first second of the next local month after the month holding `epoch`.
int64_t LocalNextMonthStart(int64_t epoch_seconds, int offset_seconds);

}  // namespace dagamora::cloud
