// XLSX rows through the shared workbook reader. Cells come as the texts the
// workbook shows (number formats applied the en-US way), so they are read
// as texts; cell_values.h reads "3,500" and "3,500.00" as the amounts shown.
#include <memory>

#include "backend/platform/xlsx/workbook.h"
#include "cloud/import/import_file.h"
#include "cloud/import/sheet_source.h"

namespace dagamora::cloud {

Status ReadXlsx(const std::string& path, RowSink& sink) {
  Result<std::unique_ptr<xlsx::Workbook>> opened = xlsx::Workbook::Open(path);
  if (!opened.ok()) {
    return Status::Error("File Excel (.xlsx) rusak atau tidak dapat dibaca: " +
                         opened.status().message());
  }
  const xlsx::Workbook& book = **opened;
  std::vector<SourceCell> cells;
  for (const std::string& sheet : book.SheetNames()) {
    sink.BeginSheet(sheet);
    bool sink_failed = false;
    Status status = book.ForEachRow(sheet, kMaxImportColumns,
                                    [&](int64_t position, std::vector<std::string>& texts) {
                                      cells.clear();
                                      for (std::string& text : texts)
                                        cells.push_back({std::move(text), false});
                                      Status row = sink.Row(position + 1, cells);
                                      sink_failed = !row.ok();
                                      if (!row.ok()) return row;
                                      // Any error ends the stream; SheetDone tells this one apart.
                                      return sink.SheetDone() ? Status::Error("-") : Status::Ok();
                                    });
    if (sink_failed) return status;
    if (!status.ok() && !sink.SheetDone()) {
      return Status::Error("File Excel (.xlsx) rusak atau tidak dapat dibaca: " + status.message());
    }
    if (sink.Found()) return Status::Ok();
  }
  return Status::Ok();
}

}  // namespace dagamora::cloud
