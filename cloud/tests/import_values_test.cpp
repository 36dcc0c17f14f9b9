// The import's cell rules on their own: money and stock texts, barcodes,
// header names and generated EAN-13 codes.
#include <gtest/gtest.h>

#include <set>

#include "cloud/import/cell_values.h"
#include "cloud/import/column_headers.h"
#include "cloud/import/ean13.h"

namespace dagamora::cloud {
namespace {

// One row of the money and stock tables: a name for failure output, the source cell, the expected
// value, and the exact refusal message used when that value is -1.
struct MoneyCase {
  const char* name;
  // Built from the cell text and, where given, a flag; the rows that set it to true are the ones
  // labelled as number cells.
  SourceCell cell;
  int64_t hundredths;  // -1: refused
  // Defaults to empty, so accepted rows can leave it out; it is compared only for refused rows.
  const char* reason = "";
};

// ParseMoney returns hundredths of the currency unit, so "Rp 3.500" yields 350000. These rows fix
// how dots and commas are read. A dot or comma followed by exactly three digits groups thousands,
// unless the group before it is a lone zero ("0,500" is 50). One followed by one or two digits
// marks decimals ("3,5" is 350). When both appear, the last one is the decimal mark: "3.500,50"
// and "3,500.00" both parse.
TEST(ImportValues, Money) {
  // Extra decimals are rounded half up: "12345,675" is 1234567.5 hundredths, which becomes
  // 1234568, and "0,125" is 12.5, which becomes 13. Rows whose cell carries true are number cells,
  // where a point is always decimal: "3.125" is 312.5 hundredths, so 313.
  const MoneyCase cases[] = {
      {"plain", {"3500"}, 350000},
      {"dot groups thousands", {"3.500"}, 350000},
      {"rupiah with space", {"Rp 3.500"}, 350000},
      {"rupiah glued", {"Rp3.500"}, 350000},
      {"rupiah with point", {"Rp. 12.000"}, 1200000},
      {"idr", {"IDR 5.000"}, 500000},
      {"no cents marker", {"Rp 3.500,-"}, 350000},
      {"comma decimals", {"3500,50"}, 350050},
      {"both, comma last", {"3.500,50"}, 350050},
      {"both, point last (en-US)", {"Rp3,500.00"}, 350000},
      {"lone comma before three digits groups", {"3,500"}, 350000},
      {"repeated dots", {"1.234.567"}, 123456700},
      {"repeated commas", {"1,234,567"}, 123456700},
      {"lone point before two digits", {"3500.5"}, 350050},
      {"short fraction with comma", {"3,5"}, 350},
      {"leading zero group is no thousands", {"0,500"}, 50},
      {"lone comma before three digits, again", {"1,005"}, 100500},
      {"rounded half up", {"12345,675"}, 1234568},
      {"more decimals rounded", {"0,125"}, 13},
      {"long fraction rounded", {"3333,3333"}, 333333},
      {"no-break spaces around", {"\xC2\xA0Rp 3.500 "}, 350000},
      {"scientific with point", {"1.5E+3"}, 150000},
      {"scientific with comma", {"1,5E+3"}, 150000},
      {"zero", {"0"}, 0},
      {"xls number cell: point is decimal", {"3.125", true}, 313},
      {"xls number cell: whole", {"8500", true}, 850000},
      {"negative", {"-3500"}, -1, "tidak boleh negatif"},
      {"accounting negative", {"(3.500)"}, -1, "tidak boleh negatif"},
      {"formula", {"=A1*2"}, -1, "berisi rumus, bukan angka: '=A1*2'"},
      {"plus formula", {"+1+2"}, -1, "bukan angka: '+1+2'"},
      {"at sign", {"@SUM(A1)"}, -1, "bukan angka: '@SUM(A1)'"},
      {"broken groups", {"1.23.4"}, -1, "bukan angka: '1.23.4'"},
      {"two decimal commas", {"1,5,5"}, -1, "bukan angka: '1,5,5'"},
      {"letters", {"lima ribu"}, -1, "bukan angka: 'lima ribu'"},
      {"too large", {"10000000000000"}, -1, "terlalu besar"},
      {"empty", {"  "}, -1, "kosong"},
  };
  // ASSERT stops the whole test at the first row whose success or failure differs from the table,
  // and names that row.
  for (const MoneyCase& row : cases) {
    Result<int64_t> value = ParseMoney(row.cell);
    // The check is >= 0 rather than > 0 because zero is an accepted amount ("0" gives 0); only -1
    // means the cell must be refused.
    if (row.hundredths >= 0) {
      ASSERT_TRUE(value.ok()) << row.name << ": " << value.status().message();
      EXPECT_EQ(*value, row.hundredths) << row.name;
    } else {
      ASSERT_FALSE(value.ok()) << row.name;
      // The message is compared whole, so any change in its wording breaks the row.
      EXPECT_EQ(value.status().message(), row.reason) << row.name;
    }
  }
}

// Reuses MoneyCase, with the value field holding a plain unit count. Stock reads thousands groups
// the same way money does ("1.000" is 1000) and accepts zero decimals ("10,00" is 10). Any real
// fraction is refused, including "2.9", where a point before one digit is decimal. 1000000000 is
// already refused as too large, while money accepts far larger texts.
TEST(ImportValues, Stock) {
  const MoneyCase cases[] = {
      {"whole", {"10"}, 10},
      {"thousands", {"1.000"}, 1000},
      {"whole with zero decimals", {"10,00"}, 10},
      {"xls number", {"12", true}, 12},
      {"fraction", {"2,5"}, -1, "harus bilangan bulat: '2,5'"},
      {"fraction with point", {"2.9"}, -1, "harus bilangan bulat: '2.9'"},
      {"xls fraction", {"2.9", true}, -1, "harus bilangan bulat: '2.9'"},
      {"negative", {"-1"}, -1, "tidak boleh negatif"},
      {"formula", {"=5"}, -1, "berisi rumus, bukan angka: '=5'"},
      {"too large", {"1000000000"}, -1, "terlalu besar"},
  };
  for (const MoneyCase& row : cases) {
    // The value is compared as a count, not in hundredths: "10" must give 10, not 1000.
    Result<int64_t> value = ParseStock(row.cell);
    if (row.hundredths >= 0) {
      ASSERT_TRUE(value.ok()) << row.name << ": " << value.status().message();
      EXPECT_EQ(*value, row.hundredths) << row.name;
    } else {
      ASSERT_FALSE(value.ok()) << row.name;
      EXPECT_EQ(value.status().message(), row.reason) << row.name;
    }
  }
}

// Barcodes stay text: leading zeros and letters are kept and surrounding blanks are trimmed ("
// 0012 " gives "0012"). Scientific notation and a trailing ".0" are expanded back into the full
// digit string, so "8.99E+12" gives "8990000000000", with a comma accepted as the decimal mark.
TEST(ImportValues, Barcode) {
  struct Case {
    const char* name;
    SourceCell cell;
    const char* barcode;  // "": generate; nullptr: refused
    const char* reason = "";
  };
  // The 21-digit number cell must come back digit for digit. A cell of 65 characters is refused
  // with a message naming 64 as the maximum. A fraction is refused whether it comes from
  // scientific notation or a number cell.
  const Case cases[] = {
      {"digits", {"8999881234567"}, "8999881234567"},
      {"leading zeros kept", {" 0012 "}, "0012"},
      {"letters kept", {"ZZ-1"}, "ZZ-1"},
      {"scientific", {"8.99E+12"}, "8990000000000"},
      {"scientific, more digits", {"8.999881234567E+12"}, "8999881234567"},
      {"scientific, comma (id-ID Excel)", {"8,99988E+12"}, "8999880000000"},
      {"scientific, lower case", {"1.5e3"}, "1500"},
      {"program's float column", {"8999881234567.0"}, "8999881234567"},
      {"number cell", {"8999881234567", true}, "8999881234567"},
      {"huge number cell", {"100000000000000000000", true}, "100000000000000000000"},
      {"empty", {""}, ""},
      {"blank", {" \xC2\xA0"}, ""},
      {"formula", {"=\"0012\""}, nullptr, "berisi rumus: '=\"0012\"'"},
      {"scientific fraction", {"1.25E+1"}, nullptr, "bukan bilangan bulat: '1.25E+1'"},
      {"fraction number cell", {"12.5", true}, nullptr, "bukan bilangan bulat: '12.5'"},
      {"too long", {std::string(65, '7')}, nullptr, "terlalu panjang (maks. 64 karakter)"},
  };
  for (const Case& row : cases) {
    // There are three outcomes: an error, an empty optional for a blank cell (the expected "" row,
    // meaning a code is to be generated), or the normalised text.
    Result<std::optional<std::string>> value = NormalizeBarcode(row.cell);
    if (row.barcode == nullptr) {
      ASSERT_FALSE(value.ok()) << row.name;
      EXPECT_EQ(value.status().message(), row.reason) << row.name;
      continue;
    }
    ASSERT_TRUE(value.ok()) << row.name << ": " << value.status().message();
    // value_or("") alone cannot tell a missing value from a present empty string, so the next line
    // also requires that the optional is empty exactly when the expected text is "".
    EXPECT_EQ(value->value_or(""), row.barcode) << row.name;
    EXPECT_EQ(value->has_value(), *row.barcode != '\0') << row.name;
  }
}

// MatchHeader ignores case and surrounding spaces, treats space, underscore and hyphen alike, and
// accepts the synonyms in the table ("Kode Barang", "HPP (Modal)"). A name with extra words ("nama
// barang baru"), an unknown name or an empty text gives nullopt.
TEST(ImportValues, HeaderNames) {
  struct Case {
    const char* text;
    std::optional<Column> column;
  };
  const Case cases[] = {
      {"barcode", Column::kBarcode},       {"Kode Barang", Column::kBarcode},
      {"nama_barang", Column::kName},      {" NAMA BARANG ", Column::kName},
      {"Nama Produk", Column::kName},      {"nama", Column::kName},
      {"harga_beli_modal", Column::kCost}, {"Harga Beli", Column::kCost},
      {"HPP (Modal)", Column::kCost},      {"harga_jual", Column::kPrice},
      {"Harga-Jual", Column::kPrice},      {"stok_rak", Column::kShelf},
      {"Stok Awal (Rak)", Column::kShelf}, {"stok_gudang", Column::kWarehouse},
      {"Stok Gudang", Column::kWarehouse}, {"keterangan", std::nullopt},
      {"nama barang baru", std::nullopt},  {"", std::nullopt},
  };
  for (const Case& row : cases) EXPECT_EQ(MatchHeader(row.text), row.column) << row.text;
}

TEST(ImportValues, HeaderRow) {
  // Turns plain texts into source cells with the number flag false, as cells of a text-only row.
  auto cells = [](std::vector<std::string> texts) {
    std::vector<SourceCell> out;
    for (std::string& text : texts) out.push_back({std::move(text), false});
    return out;
  };
  // A row with no known header is not a header row: the outer optional is empty, rather than
  // holding an error.
  EXPECT_FALSE(MapHeaderRow(cells({"Daftar Produk"})).has_value());

  // The unknown leading "x" cell is ignored, and indices count from zero, so "nama_barang" in the
  // third cell maps to 2.
  auto full =
      MapHeaderRow(cells({"x", "barcode", "nama_barang", "harga_beli_modal", "harga_jual"}));
  ASSERT_TRUE(full && full->ok());
  EXPECT_EQ((**full)[Column::kName], 2u);
  EXPECT_EQ((**full)[Column::kBarcode], 1u);
  // Optional columns missing from the row map to an empty optional, not an index.
  EXPECT_FALSE((**full)[Column::kShelf].has_value());

  // The message names harga_beli_modal and then lists every template column, so the user can see
  // the expected names.
  auto missing = MapHeaderRow(cells({"nama_barang", "harga_jual"}));
  ASSERT_TRUE(missing && !missing->ok());
  EXPECT_EQ(missing->status().message(),
            "Kolom wajib harga_beli_modal tidak ditemukan di baris judul. Kolom template: barcode, "
            "nama_barang, harga_beli_modal, harga_jual, stok_rak, stok_gudang.");

  // "nama" and "Nama Produk" both match kName. The duplicate is reported with the sheet letters of
  // cells 0 and 3, which are A and D.
  auto twice = MapHeaderRow(cells({"nama", "harga beli", "harga jual", "Nama Produk"}));
  ASSERT_TRUE(twice && !twice->ok());
  EXPECT_EQ(twice->status().message(),
            "Kolom nama_barang muncul dua kali di baris judul (kolom A dan D). Hapus salah "
            "satunya.");
}

// Uses the standard EAN-13 weighting of 1 and 3 over the first twelve digits. For "400638133393"
// the weighted sum is 4+0+0+18+3+24+1+9+3+9+9+9 = 89, and the next multiple of ten is 90, so the
// check digit is '1'.
TEST(Ean13, CheckDigit) {
  EXPECT_TRUE(IsValidEan13("4006381333931"));
  EXPECT_TRUE(IsValidEan13("5901234123457"));
  // Changing only the last digit, removing a digit, or adding a letter each make the code invalid.
  EXPECT_FALSE(IsValidEan13("5901234123458"));
  EXPECT_FALSE(IsValidEan13("590123412345"));
  EXPECT_FALSE(IsValidEan13("59012341234a7"));
  EXPECT_EQ(Ean13CheckDigit("400638133393"), '1');
  // An input of the wrong length yields the char 0, which is distinct from the digit '0'.
  EXPECT_EQ(Ean13CheckDigit("40063813339"), 0);
}

// The generator is given a predicate that reports whether a code is already taken, and optionally
// a random source. Every code it returns must be a valid EAN-13 with a prefix in 200–299.
TEST(Ean13, GeneratesStoreCodesAvoidingTakenOnes) {
  std::set<std::string> taken;
  uint64_t next = 0;
  // A deterministic source giving 0, 7919, 15838 and so on. It restarts each round (see the reset
  // below), so without the predicate every round would produce the same first code.
  auto random = [&] { return next++ * 7919; };
  for (int i = 0; i < 40; ++i) {
    Result<std::string> code = GenerateStoreEan13(
        [&](std::string_view c) { return taken.count(std::string(c)) > 0; }, random);
    ASSERT_TRUE(code.ok()) << code.status().message();
    EXPECT_TRUE(IsValidEan13(*code)) << *code;
    int prefix = std::stoi(code->substr(0, 3));
    EXPECT_GE(prefix, 200);
    EXPECT_LE(prefix, 299);
    // insert(...).second is false for a code already in the set, which would mean the predicate
    // was ignored.
    EXPECT_TRUE(taken.insert(*code).second) << *code;
    next = 0;  // the same sequence again: only the predicate keeps codes apart
  }

  // Called without a random source, so a default one is used; only validity and the leading '2'
  // are checked.
  Result<std::string> secure = GenerateStoreEan13([](std::string_view) { return false; });
  ASSERT_TRUE(secure.ok());
  EXPECT_TRUE(IsValidEan13(*secure));
  EXPECT_EQ((*secure)[0], '2');

  // When the predicate calls every code taken, generation stops and returns this error rather than
  // looping forever.
  Result<std::string> exhausted = GenerateStoreEan13([](std::string_view) { return true; }, random);
  ASSERT_FALSE(exhausted.ok());
  EXPECT_EQ(exhausted.status().message(), "gagal membuat barcode unik; coba impor lagi");
}

}  // namespace
}  // namespace dagamora::cloud
