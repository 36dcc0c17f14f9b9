// ProductService's bulk loads: BulkImport and the spreadsheet import.
#include <charconv>
#include <cmath>
#include <optional>

#include "backend/common/unicode_text.h"
#include "backend/platform/xlsx/workbook.h"
#include "backend/services/product_service.h"

namespace dagamora {
namespace {

// Columns A to F; later ones are never read, so never kept.
constexpr size_t kImportColumns = 6;
constexpr const char* kNoProductsMessage =
    "tidak ada data produk valid yang ditemukan. Pastikan Nama Produk ada di kolom A baris ke-2 "
    "dst";

// A decimal number in the usual notation: optional sign, digits with an
// optional point and fraction, optional exponent. Thousands separators,
// currency signs, "inf", "nan" and hexadecimal are not numbers.
std::optional<double> ParseDecimal(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t whole = digits();
  size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+') body.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) {
    return std::nullopt;  // out of range, such as 1e999
  }
  return value;
}

double NumberOrZero(const std::string& cell) { return ParseDecimal(TrimSpace(cell)).value_or(0); }

// Truncated toward zero; a value no stock column can hold counts as not a number.
int64_t WholeOrZero(const std::string& cell) {
  std::optional<double> value = ParseDecimal(TrimSpace(cell));
  if (!value || std::fabs(*value) >= 9.2e18) return 0;
  return static_cast<int64_t>(std::trunc(*value));
}

// A numeric barcode written whole: no decimals, exponent or separators, so
// "1.5E+3" becomes "1500" and "0012" becomes "12".
std::string WholeNumberText(double value) {
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0).ptr;
  std::string text(buffer, end);
  return text == "-0" ? "0" : text;
}

// The product of a data row, or nothing when the row is to be skipped.
// `position` counts from 0 at the header; `imported` is the number of rows
// stored so far, which generated barcodes ("ID-<position>-<imported + 1>")
// depend on, so that importing the same file again finds the same products.
std::optional<Product> ProductFromRow(const std::vector<std::string>& cells, size_t position,
                                      int64_t imported) {
  auto cell = [&](size_t column) -> const std::string& {
    static const std::string kEmpty;
    return column < cells.size() ? cells[column] : kEmpty;
  };
  bool any = false;
  for (const std::string& text : cells) any = any || !TrimSpace(text).empty();
  if (!any) return std::nullopt;
  Product product;
  product.name = TrimSpace(cell(0));
  if (product.name.empty()) return std::nullopt;
  std::string barcode = TrimSpace(cell(1));
  if (barcode.empty()) {
    product.barcode = "ID-" + std::to_string(position) + "-" + std::to_string(imported + 1);
  } else if (std::optional<double> number = ParseDecimal(barcode)) {
    product.barcode = WholeNumberText(*number);
  } else {
    product.barcode = barcode;
  }
  product.cost_price = NumberOrZero(cell(2));
  product.selling_price = NumberOrZero(cell(3));
  product.shelf_stock = WholeOrZero(cell(4));
  product.warehouse_stock = WholeOrZero(cell(5));
  return product;
}

StockMutation Purchase(int64_t product_id, const char* location, int64_t quantity) {
  StockMutation m;
  m.product_id = product_id;
  m.type = "PURCHASE";
  m.from_location = "SUPPLIER";
  m.to_location = location;
  m.quantity = quantity;
  m.reference = "Import Excel";
  m.created_by = 0;
  return m;
}

}  // namespace

Status ProductService::ImportRow(const Product& product, Transaction& tx) {
  Result<Product> before = products_.GetByBarcode(product.barcode, &tx);
  if (!before.ok() && !IsNoRows(before.status())) return before.status();
  RETURN_IF_ERROR(products_.Upsert(product, &tx));
  Result<Product> after = products_.GetByBarcode(product.barcode, &tx);
  if (!after.ok()) return after.status();
  int64_t shelf_before = before.ok() ? before->shelf_stock : 0;
  int64_t warehouse_before = before.ok() ? before->warehouse_stock : 0;
  // The movements explain the stock the row sets; a row whose movement cannot
  // be written is undone whole rather than left with unexplained stock.
  if (after->shelf_stock != shelf_before) {
    RETURN_IF_ERROR(products_.RecordMutation(
        Purchase(after->id, "RAK", after->shelf_stock - shelf_before), &tx));
  }
  if (after->warehouse_stock != warehouse_before) {
    RETURN_IF_ERROR(products_.RecordMutation(
        Purchase(after->id, "GUDANG", after->warehouse_stock - warehouse_before), &tx));
  }
  return Status::Ok();
}

Status ProductService::BulkImport(const std::vector<Product>& products) {
  BatchWriter batch(*db_, batches_);
  for (const Product& product : products) {
    Status error;
    BatchWriter::Outcome outcome =
        batch.Row([&](Transaction& tx) { return products_.Create(product, &tx); }, error);
    if (outcome == BatchWriter::Outcome::kStored) continue;
    if (outcome == BatchWriter::Outcome::kRejected) RETURN_IF_ERROR(batch.Finish());
    return error;
  }
  return batch.Finish();
}

Status ProductService::ImportExcel(const std::string& path, const ImportProgress& progress) {
  Result<std::unique_ptr<xlsx::Workbook>> opened = xlsx::Workbook::Open(path);
  if (!opened.ok()) return opened.status().Wrap("gagal membuka file: ");
  const xlsx::Workbook& book = **opened;  // closed when `opened` goes, on every path
  if (book.SheetNames().empty()) return Status::Error("file Excel tidak memiliki sheet");

  BatchWriter batch(*db_, batches_);
  int64_t imported = 0;
  Status last_error;
  Status read_error;
  for (const std::string& sheet : book.SheetNames()) {
    Result<xlsx::Rows> rows = book.ReadRows(sheet, kImportColumns);
    if (!rows.ok()) {
      read_error = rows.status();
      continue;
    }
    if (rows->size() < 2) continue;
    const size_t last = rows->size() - 1;
    for (size_t j = 1; j <= last; ++j) {
      if (progress && (j % 5 == 0 || j == last)) {
        progress(static_cast<int>(static_cast<double>(j) / static_cast<double>(last) * 100));
      }
      std::optional<Product> product = ProductFromRow((*rows)[j], j, imported);
      if (!product) continue;
      Status error;
      switch (batch.Row([&](Transaction& tx) { return ImportRow(*product, tx); }, error)) {
        case BatchWriter::Outcome::kStored:
          ++imported;
          break;
        case BatchWriter::Outcome::kRejected:
          last_error = error;
          break;
        case BatchWriter::Outcome::kBatchLost:
          return error.Wrap("database error: ");
      }
    }
    RETURN_IF_ERROR(batch.Finish().Wrap("database error: "));
    if (imported > 0) return Status::Ok();
  }
  if (!last_error.ok()) return last_error.Wrap("database error: ");
  // A sheet that could not be read says more than "no products found".
  if (!read_error.ok()) return read_error.Wrap("gagal membuka file: ");
  return Status::Error(kNoProductsMessage);
}

}  // namespace dagamora
