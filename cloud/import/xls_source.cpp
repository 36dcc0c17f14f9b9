// Legacy XLS (BIFF) rows through libfreexl. Number cells keep their stored
// value, written as machine decimals, so a barcode stored as the number
// 8999881234567 comes out whole whatever format the sheet shows it in.
#include <freexl.h>

#include <charconv>
#include <cmath>

#include "cloud/import/import_file.h"
#include "cloud/import/sheet_source.h"
#include "cloud/import/xls_dimensions.h"

namespace dagamora::cloud {
namespace {

class Handle {
 public:
  ~Handle() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  const void** out() { return &handle_; }
  const void* get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string NumberText(double value) {
  char buffer[512];
  std::to_chars_result done;
  if (std::trunc(value) == value && std::fabs(value) < 1e30) {
    done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    done = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
  }
  return std::string(buffer, done.ptr);
}

SourceCell CellOf(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      return {std::to_string(value.value.int_value), true};
    case FREEXL_CELL_DOUBLE:
      if (!std::isfinite(value.value.double_value)) return {"", false};
      return {NumberText(value.value.double_value), true};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return {value.value.text_value != nullptr ? value.value.text_value : "", false};
    default:
      return {"", false};
  }
}

Status Damaged(int code) {
  return Status::Error("File Excel lama (.xls) rusak atau tidak dapat dibaca (kode " +
                       std::to_string(code) + "). Simpan ulang sebagai .xlsx atau .csv.");
}

}  // namespace

Status ReadXls(const std::string& path, std::string_view bytes, RowSink& sink) {
  // libfreexl allocates every declared cell when it opens a file (xls_dimensions.h).
  Result<uint64_t> declared = DeclaredXlsCells(bytes);
  if (!declared.ok()) {
    return Status::Error("File Excel lama (.xls) rusak atau tidak dapat dibaca: " +
                         declared.status().message() + ". Simpan ulang sebagai .xlsx atau .csv.");
  }
  if (*declared > kMaxXlsCells) {
    return Status::Error(
        "File Excel lama (.xls) terlalu besar untuk dibaca. Simpan ulang sebagai .xlsx atau .csv, "
        "atau bagi menjadi beberapa file.");
  }
  Handle handle;
  int code = freexl_open(path.c_str(), handle.out());
  if (code != FREEXL_OK) return Damaged(code);
  unsigned int info = 0;
  if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    return Status::Error(
        "File Excel (.xls) dilindungi kata sandi. Hapus kata sandinya lalu "
        "simpan ulang.");
  }
  unsigned int sheets = 0;
  code = freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets);
  if (code != FREEXL_OK) return Damaged(code);
  std::vector<SourceCell> cells;
  for (unsigned int sheet = 0; sheet < sheets && sheet < 0xFFFF; ++sheet) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    auto index = static_cast<unsigned short>(sheet);
    if ((code = freexl_get_worksheet_name(handle.get(), index, &name)) != FREEXL_OK ||
        (code = freexl_select_active_worksheet(handle.get(), index)) != FREEXL_OK ||
        (code = freexl_worksheet_dimensions(handle.get(), &rows, &columns)) != FREEXL_OK) {
      return Damaged(code);
    }
    sink.BeginSheet(name != nullptr ? name : "");
    size_t width = std::min<size_t>(columns, kMaxImportColumns);
    for (unsigned int row = 0; row < rows && !sink.SheetDone(); ++row) {
      cells.clear();
      bool blank = true;
      for (size_t column = 0; column < width; ++column) {
        FreeXL_CellValue value;
        code =
            freexl_get_cell_value(handle.get(), row, static_cast<unsigned short>(column), &value);
        if (code != FREEXL_OK) return Damaged(code);
        cells.push_back(CellOf(value));
        blank = blank && TrimSpaces(cells.back().text).empty();
      }
      if (blank) continue;
      RETURN_IF_ERROR(sink.Row(static_cast<int64_t>(row) + 1, cells));
    }
    if (sink.Found()) return Status::Ok();
  }
  return Status::Ok();
}

}  // namespace dagamora::cloud
