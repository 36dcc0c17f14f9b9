// The readers behind import_file.h: each hands the non-empty rows of a file's
// sheets, in order, to a RowSink. Internal to cloud/import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/common/status.h"
#include "cloud/import/cell_values.h"

namespace dagamora::cloud {

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void BeginSheet(std::string_view name) = 0;
  // One row with its spreadsheet number (from 1) and its first cells. An
  // error ends the whole read.
  virtual Status Row(int64_t number, std::vector<SourceCell>& cells) = 0;
  // True once the current sheet needs no more rows (its header was not found
  // near its top); the reader then moves to the next sheet.
  virtual bool SheetDone() const = 0;
  // True once a sheet had a header: later sheets are not read.
  virtual bool Found() const = 0;
};

// `bytes` is the whole file: UTF-8 (BOM allowed) or else Windows-1252.
Status ReadCsv(std::string_view bytes, RowSink& sink);
Status ReadXlsx(const std::string& path, RowSink& sink);
// `bytes` is the same file's content, `path` where it lies for libfreexl.
Status ReadXls(const std::string& path, std::string_view bytes, RowSink& sink);

}  // namespace dagamora::cloud
