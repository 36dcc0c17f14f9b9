/*
 * Decides which column of an import sheet holds which product field. NormalizeHeader lower-cases a
 * header and reduces every run of other characters to one space. MatchHeader then looks the result
 * up by exact equality in a fixed alias table. MapHeaderRow runs MatchHeader over one row and
 * keeps the first column index found for each field. It treats the row as the header only if a
 * name column is present. It then reports a field named twice before checking that the cost and
 * price columns both exist.
 */
#include "cloud/import/column_headers.h"

#include <utility>

namespace dagamora::cloud {
namespace {

struct Alias {
  std::string_view text;
  Column column;
};

// Entries are compared with normalised text, so each must be lower-case and single-spaced and
// contain only letters and digits; an entry with '_' or an upper-case letter could never match.
// The search returns the first entry that matches.
constexpr Alias kAliases[] = {
    {"barcode", Column::kBarcode},
    {"kode barcode", Column::kBarcode},
    {"barcode produk", Column::kBarcode},
    {"kode barang", Column::kBarcode},
    {"kode produk", Column::kBarcode},
    {"sku", Column::kBarcode},
    {"ean", Column::kBarcode},
    {"plu", Column::kBarcode},
    {"nama barang", Column::kName},
    {"nama", Column::kName},
    {"nama produk", Column::kName},
    {"produk", Column::kName},
    {"barang", Column::kName},
    {"nama item", Column::kName},
    {"item", Column::kName},
    {"product name", Column::kName},
    {"name", Column::kName},
    {"harga beli modal", Column::kCost},
    {"harga beli", Column::kCost},
    {"harga modal", Column::kCost},
    {"modal", Column::kCost},
    {"hpp", Column::kCost},
    {"hpp modal", Column::kCost},
    {"harga pokok", Column::kCost},
    {"cost price", Column::kCost},
    {"cost", Column::kCost},
    {"harga jual", Column::kPrice},
    {"harga", Column::kPrice},
    {"harga ecer", Column::kPrice},
    {"selling price", Column::kPrice},
    {"price", Column::kPrice},
    {"stok rak", Column::kShelf},
    {"stock rak", Column::kShelf},
    {"rak", Column::kShelf},
    {"stok", Column::kShelf},
    {"stok awal rak", Column::kShelf},
    {"stok display", Column::kShelf},
    {"shelf stock", Column::kShelf},
    {"stok gudang", Column::kWarehouse},
    {"stock gudang", Column::kWarehouse},
    {"gudang", Column::kWarehouse},
    {"stok awal gudang", Column::kWarehouse},
    {"warehouse stock", Column::kWarehouse},
};

// Indexed by the numeric value of Column, so the order must follow the enum.
constexpr std::string_view kNames[kColumnCount] = {"barcode",    "nama_barang", "harga_beli_modal",
                                                   "harga_jual", "stok_rak",    "stok_gudang"};

constexpr std::string_view kExpected =
    "barcode, nama_barang, harga_beli_modal, harga_jual, stok_rak, stok_gudang";

bool IsWordByte(unsigned char c) {
  // Bytes of 0x80 and above count as word bytes, so the multi-byte UTF-8 characters of a header
  // are kept whole. Upper case is lowered before this check.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

}  // namespace

std::string_view ColumnName(Column column) { return kNames[static_cast<size_t>(column)]; }

std::string ColumnLetters(size_t index) {
  std::string name;
  // Bijective base 26, with no zero digit. Index 25 gives n = 26, which is 'Z'. Index 26 gives n =
  // 27, which produces 'A', then n = 1 produces another 'A', giving "AA".
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

std::string NormalizeHeader(std::string_view text) {
  // Trimming first matters: no-break and other Unicode spaces are bytes of 0x80 and above, which
  // would otherwise count as word bytes. Such spaces inside the text still do.
  std::string trimmed = TrimSpaces(text);
  std::string out;
  bool gap = false;
  for (char raw : trimmed) {
    unsigned char c = static_cast<unsigned char>(raw);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (!IsWordByte(c)) {
      gap = true;
      continue;
    }
    // A space is only added between two words, so leading and trailing gaps vanish. For example, "
    // Harga Beli (Modal) " becomes "harga beli modal".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += static_cast<char>(c);
  }
  return out;
}

std::optional<Column> MatchHeader(std::string_view text) {
  std::string normal = NormalizeHeader(text);
  for (const Alias& alias : kAliases) {
    if (alias.text == normal) return alias.column;
  }
  return std::nullopt;
}

std::optional<Result<ColumnMap>> MapHeaderRow(const std::vector<SourceCell>& cells) {
  ColumnMap map;
  std::optional<Status> duplicate;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::optional<Column> column = MatchHeader(cells[i].text);
    if (!column) continue;
    std::optional<size_t>& slot = map.index[static_cast<size_t>(*column)];
    // Only the first duplicate is reported, and the earlier column keeps the field.
    if (slot && !duplicate) {
      duplicate = Status::Error("Kolom " + std::string(ColumnName(*column)) +
                                " muncul dua kali di baris judul (kolom " + ColumnLetters(*slot) +
                                " dan " + ColumnLetters(i) + "). Hapus salah satunya.");
    }
    if (!slot) slot = i;
  }
  // Without a name column the row is not the header, even if it has duplicates or other matches.
  if (!map[Column::kName]) return std::nullopt;
  if (duplicate) return Result<ColumnMap>(*duplicate);
  std::string missing;
  // Only cost and price are required. For example, missing both gives "harga_beli_modal dan
  // harga_jual" in the message.
  for (Column required : {Column::kCost, Column::kPrice}) {
    if (map[required]) continue;
    if (!missing.empty()) missing += " dan ";
    missing += ColumnName(required);
  }
  if (!missing.empty()) {
    return Result<ColumnMap>(Status::Error(
        "Kolom wajib " + missing +
        " tidak ditemukan di baris judul. Kolom template: " + std::string(kExpected) + "."));
  }
  return Result<ColumnMap>(map);
}

}  // namespace dagamora::cloud
