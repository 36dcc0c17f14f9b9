// Reads an uploaded product list (CSV, XLSX or legacy XLS) into validated
// product rows. No database and no HTTP: the service decides what to store.
//
// Format: detected by content, never by name: a zip archive is an XLSX
// workbook, an OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1) a legacy XLS
// workbook, anything else that is text a CSV. The file name only words the
// messages.
//
// CSV: UTF-8 with or without BOM (a file that is not valid UTF-8 is read as
// Windows-1252, what Excel's plain "CSV" writes on Windows; UTF-16 is
// refused with advice); the delimiter is ';', ',' or tab, whichever occurs
// most in the first line that holds any of them (',' on a tie). Quoted
// fields may span lines; row numbers count lines as a spreadsheet shows them.
//
// Header: the first row among the first kHeaderSearchRows non-empty rows
// that has a nama_barang column (column_headers.h), so a title line above it
// is allowed. Workbooks: the first sheet, in workbook order, that has one.
// Columns past kMaxImportColumns are not read.
//
// XLSX cells arrive as the texts the workbook shows (the shared reader formats
// numbers the en-US way: "3,500", "3500.5"), read by the rules of
// cell_values.h; so a number cell showing exactly three decimals ("3.125")
// reads as thousands. XLS number cells keep their stored values.
//
// Rows after the header:
//   - entirely empty: ignored;
//   - no name: skipped and counted (`skipped`); line breaks in a name
//     become spaces;
//   - otherwise a product row, or refused with every reason found, e.g.
//     "harga_jual: bukan angka: 'abc'; stok_rak: harus bilangan bulat: '2,5'".
// harga_beli_modal and harga_jual must hold a value; stok_rak and stok_gudang
// default to 0. A barcode seen in an earlier row of the file is refused
// (the earlier row wins), so one file never updates a product twice. Cells
// are data: a name such as "=HYPERLINK(...)" is kept as text, a formula in a
// number column or in the barcode column refuses the row. Money and stock
// texts: cell_values.h.
//
// Whole-file errors (the Status message, in Indonesian, for the page): empty
// file, unknown format, damaged or password-protected workbook, no header
// with nama_barang, a missing price column, a field named twice, more than
// kMaxImportBytes or kMaxImportRows data rows, a legacy XLS declaring more
// than kMaxXlsCells cells.
//
// Legacy XLS files are read by libfreexl in a forked child process with CPU
// and memory limits (it is not safe on damaged files); a child that crashes
// or overruns its time makes the file "rusak". The child is killed and
// reaped before the call returns.
//
// Thread safety: the functions keep no state; concurrent calls are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/common/status.h"

namespace dagamora::cloud {

inline constexpr uint64_t kMaxImportBytes = 10 * 1024 * 1024;
inline constexpr int64_t kMaxImportRows = 20'000;  // non-empty rows after the header
inline constexpr size_t kMaxImportColumns = 64;
inline constexpr int kHeaderSearchRows = 10;
// Cells a legacy XLS may declare over all its sheets (rows × columns of each
// sheet's used range): its reader allocates them all up front.
inline constexpr uint64_t kMaxXlsCells = 4'000'000;

enum class ImportFormat { kCsv, kXlsx, kXls };

struct ImportRow {
  int64_t row = 0;  // as the spreadsheet numbers it: the first line is 1
  std::string name;
  std::optional<std::string> barcode;  // nullopt: generate one (ean13.h)
  int64_t cost = 0;                    // hundredths of a rupiah
  int64_t price = 0;                   // hundredths of a rupiah
  int64_t shelf = 0;
  int64_t warehouse = 0;
};

struct RefusedRow {
  int64_t row = 0;
  std::string reason;
};

struct ImportSheet {
  ImportFormat format = ImportFormat::kCsv;
  std::string sheet;  // the workbook sheet read; empty for CSV
  int64_t header_row = 0;
  std::vector<ImportRow> rows;  // in file order
  int64_t skipped = 0;          // rows without a name
  std::vector<RefusedRow> refused;
};

// Reads the file at `path` (a temporary upload). `file_name` is the name the
// user chose, for messages only.
Result<ImportSheet> ParseImportFile(const std::string& path, std::string_view file_name);

// The same from the bytes of the upload. Workbooks are written to a private
// temporary file (TMPDIR, else /tmp) for their readers and removed again.
Result<ImportSheet> ParseImportBytes(std::string_view bytes, std::string_view file_name);

}  // namespace dagamora::cloud
