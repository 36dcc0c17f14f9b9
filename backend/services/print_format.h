// How printouts write numbers, texts and times, and the lines they are
// made of: every printout composes its byte stream with these.
//
// Thread safety: all functions are safe from any thread.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "backend/models/print_request.h"

namespace dagamora {

// Characters in a line of 58 mm receipt paper.
inline constexpr size_t kPaperWidth = 32;
// The dashed rule of the shift slips and the test slip stops one character
// short of the paper's edge; the sale receipt's rule is kPaperWidth.
inline constexpr size_t kSlipRuleWidth = 31;
// Blank lines the sale receipt and the test slip feed before the cut, so that
// their last line clears the cutter.
inline constexpr size_t kBlankLinesBeforeCut = 3;

// A rupiah amount with no decimals and no thousands separators: the nearest
// whole number, an exact half going to the even neighbour (2.5 → "2",
// 3.5 → "4", 12500.5 → "12500"). Negative amounts keep their "-"; an amount
// that rounds to zero is "0", never "-0".
std::string FormatAmount(double value);

// `text` filled with spaces on the right (PadRight) or left (PadLeft) up to
// `width` characters, counted as code points so that "Kopi Susu Gula Aren"
// and "Kopi Sùsu Gula Aren" get the same filling. Longer texts are never cut.
std::string PadRight(std::string_view text, size_t width);
std::string PadLeft(std::string_view text, size_t width);

// `text` without the control bytes that would act as printer commands (ESC,
// GS, DLE and the other C0 controls except tab, line feed and carriage
// return). Every other byte, UTF-8 included, passes unchanged. Store, product
// and cashier names come from data the printer must never obey.
std::string PrintableText(std::string_view text);

// Appends `text` and a line feed.
void AppendLine(std::string& out, std::string_view text);
// Appends a rule of `width` dashes and a line feed.
void AppendRule(std::string& out, size_t width);
// Appends `count` line feeds (blank lines, or ending a line that was
// written piece by piece).
void AppendFeeds(std::string& out, size_t count = 1);
// The lines under the store name: the address and "Tel: <phone>", each only
// when set, made printable.
void AppendStoreContact(std::string& out, const PrintHeader& header);

// The local time of a printout.
using LocalClock = std::function<std::tm()>;
std::tm LocalNow();

// "dd/mm/yy HH:MM", as on the sale receipt.
std::string FormatReceiptTime(const std::tm& local);
// "dd/mm/yyyy HH:MM:SS", as on the shift slips and the test slip.
std::string FormatSlipTime(const std::tm& local);

}  // namespace dagamora
