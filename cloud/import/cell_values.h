// The values of one import cell: money, stock counts and barcodes, read from
// the text a shopkeeper typed or a spreadsheet showed.
//
// Number texts follow the Indonesian convention, '.' groups thousands and ','
// marks decimals ("Rp 3.500", "3.500,50", "3500,50"), with the cases that
// cannot be Indonesian read the way they were obviously meant, because the
// XLSX reader shows number cells the en-US way and machine exports use a
// decimal point:
//
//   text            value     why
//   "3.500"         3500      '.' groups thousands
//   "3,500"         3500      a lone separator before exactly three digits
//                             groups thousands: rupiah carry at most two
//                             decimals, so three digits are never sen
//   "1.234.567"     1234567   repeated separator: thousands
//   "1,234,567"     1234567
//   "3500,50"       3500.50   ',' decimals
//   "3500.5"        3500.50   a lone '.' before other than three digits
//   "0,500"         0.50      a leading "0" group is no thousands group
//   "3.500,50"      3500.50   both present: the last one marks decimals
//   "Rp3,500.00"    3500.00
//   "Rp 3.500,-"    3500      "Rp", "Rp.", "IDR" and a trailing ",-" are dropped
//   "8,99E+12"      8.99e12   scientific, with '.' or ',' before the decimals
//   "1.23.4"        refused   groups after a separator have three digits
//   "=A1*2"         refused   a formula is text, never evaluated
//
// More than two decimals are rounded half up to the hundredth. Cells that
// came from a spreadsheet's number (an XLS number cell) are machine texts:
// '.' is then always the decimal point, never a group.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/common/status.h"

namespace dagamora::cloud {

// One cell as a reader hands it over. `number` marks a spreadsheet number
// written as a machine decimal ("3500", "3.125", "8999881234567", "1e+20").
struct SourceCell {
  std::string text;
  bool number = false;
};

// Largest accepted amount (rupiah) and stock count.
inline constexpr int64_t kMaxRupiah = 999'999'999'999;
inline constexpr int64_t kMaxStock = 999'999'999;
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxBarcodeBytes = 64;

// `text` without the white space at both ends, no-break and other Unicode
// spaces included.
std::string TrimSpaces(std::string_view text);

// The amount in hundredths of a rupiah. Errors are the reason shown after the
// column name ("bukan angka: 'abc'", "tidak boleh negatif", ...). An empty
// cell is an error too: callers decide on defaults before calling.
Result<int64_t> ParseMoney(const SourceCell& cell);

// A whole, non-negative stock count; a fraction or a negative value is an
// error with its reason.
Result<int64_t> ParseStock(const SourceCell& cell);

// The barcode to store: the trimmed text, with numbers written in full
// digits ("8.99E+12" → "8990000000000", "8999881234567.0" →
// "8999881234567"; digits a scientific text already lost cannot come back).
// nullopt for an empty cell: the service generates a code. Errors: a formula,
// a text too long, a scientific value that is no whole number.
Result<std::optional<std::string>> NormalizeBarcode(const SourceCell& cell);

}  // namespace dagamora::cloud
