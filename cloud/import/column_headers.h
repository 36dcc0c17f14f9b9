// Which column of an import sheet holds which product field.
//
// A header cell is compared after lower-casing (ASCII), with every run of
// characters other than letters and digits read as one space and the ends
// trimmed, so "Nama_Barang", " NAMA BARANG " and "nama-barang" are one name.
// Accepted names (the template's own first):
//
//   barcode           barcode, kode barcode, barcode produk, kode barang,
//                     kode produk, sku, ean, plu
//   nama_barang       nama barang, nama, nama produk, produk, barang,
//                     nama item, item, product name, name
//   harga_beli_modal  harga beli modal, harga beli, harga modal, modal, hpp,
//                     hpp modal, harga pokok, cost price, cost
//   harga_jual        harga jual, harga, harga ecer, selling price, price
//   stok_rak          stok rak, stock rak, rak, stok, stok awal rak,
//                     stok display, shelf stock
//   stok_gudang       stok gudang, stock gudang, gudang, stok awal gudang,
//                     warehouse stock
//
// Other columns are ignored. Pure and thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/common/status.h"
#include "cloud/import/cell_values.h"

namespace dagamora::cloud {

enum class Column { kBarcode, kName, kCost, kPrice, kShelf, kWarehouse };
inline constexpr size_t kColumnCount = 6;

// The template's name of a column ("nama_barang").
std::string_view ColumnName(Column column);

// "A", "B", ..., "AA" for the 0-based column index.
std::string ColumnLetters(size_t index);

// The normalised form the aliases are compared in ("nama barang").
std::string NormalizeHeader(std::string_view text);

// The field a header cell names, if any.
std::optional<Column> MatchHeader(std::string_view text);

// Column index of each field in one header row; nullopt when absent.
struct ColumnMap {
  std::array<std::optional<size_t>, kColumnCount> index;
  const std::optional<size_t>& operator[](Column c) const { return index[static_cast<size_t>(c)]; }
};

// Maps a candidate header row. Returns nullopt when the row names no
// nama_barang column (it is then not the header). Errors, worded for the
// shopkeeper: a field named by two columns, or a required price column
// missing.
std::optional<Result<ColumnMap>> MapHeaderRow(const std::vector<SourceCell>& cells);

}  // namespace dagamora::cloud
