// Whole uploads read into product rows: CSV texts, XLSX workbooks written for
// the test, the committed legacy XLS fixture, and the files that must fail.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cloud/import/import_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_builder.h"

namespace dagamora::cloud {
namespace {

using testing::Number;
using testing::Text;

// Header names are the six template columns in the same order the error messages list them.
// Amounts are whole rupiah here and show up in Lines in hundredths, so 3500 becomes 350000.
constexpr const char* kTemplate =
    "barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang\n"
    "8999881234567,Sabun Mandi Lifebuoy,3500,5000,10,50";

// Fixture reads from the shared tests/fixtures/xlsx tree and OwnFixture from cloud/tests/fixtures.
// Both are rooted at DAGAMORA_SOURCE_DIR, so the tests do not depend on the working directory.
std::string Fixture(const std::string& name) {
  return std::string(DAGAMORA_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name;
}

std::string OwnFixture(const std::string& name) {
  return std::string(DAGAMORA_SOURCE_DIR) + "/cloud/tests/fixtures/" + name;
}

// Binary mode keeps workbook bytes such as CR or 0x1A unchanged on every platform.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line per outcome: "row name|barcode|cost|price|shelf|warehouse" for a
// product ("*" for a barcode to generate), "row ditolak: reason", "dilewati n".
std::vector<std::string> Lines(const ImportSheet& sheet) {
  // Accepted rows come first in sheet order, then refused rows, then the skip count. Expected
  // lists therefore put a refused row after later accepted ones, as "4 Odol" before "3 ditolak".
  // Cost and price print in hundredths of a rupiah, so "3500,50" prints as 350050.
  std::vector<std::string> lines;
  for (const ImportRow& row : sheet.rows) {
    lines.push_back(std::to_string(row.row) + " " + row.name + "|" + row.barcode.value_or("*") +
                    "|" + std::to_string(row.cost) + "|" + std::to_string(row.price) + "|" +
                    std::to_string(row.shelf) + "|" + std::to_string(row.warehouse));
  }
  // Refused rows keep their own sheet row numbers, so gaps in the accepted numbering are explained
  // by these lines or by the skip count.
  for (const RefusedRow& row : sheet.refused) {
    lines.push_back(std::to_string(row.row) + " ditolak: " + row.reason);
  }
  // The count line appears only when something was skipped, so sheets without skips have no
  // "dilewati 0" line.
  if (sheet.skipped > 0) lines.push_back("dilewati " + std::to_string(sheet.skipped));
  return lines;
}

// One CSV text with its name, for failure messages, and the exact Lines output it must produce.
struct CsvCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

// In the semicolon case, an empty stok_gudang becomes 0 and "3500,50" reads as a decimal comma
// giving 350050. "4.250" and "1.000" read the dot as a thousands separator, giving 425000 and a
// stock of 1000.
TEST(ImportParse, CsvTexts) {
  const CsvCase cases[] = {
      {"the template download",
       kTemplate,
       {"2 Sabun Mandi Lifebuoy|8999881234567|350000|500000|10|50"}},
      {"BOM, semicolons, CRLF, rupiah texts, empty barcode and stock",
       "\xEF\xBB\xBF"
       "barcode;nama_barang;harga_beli_modal;harga_jual;stok_rak;stok_gudang\r\n"
       ";Kopi Kapal Api 65g;Rp 3.500;Rp 5.000,-;12;\r\n"
       "8991002101234;Teh Botol;3500,50;4.250;1.000;0\r\n",
       {"2 Kopi Kapal Api 65g|*|350000|500000|12|0",
        "3 Teh Botol|8991002101234|350050|425000|1000|0"}},
      {"quoted en-US amounts in a comma file",
       "nama_barang,harga_beli_modal,harga_jual\n"
       "Gula 1kg,\"Rp3,500.00\",\"13,500\"\n"
       "Garam,\"3.500,50\",\"Rp 4.000\"\n",
       {"2 Gula 1kg|*|350000|1350000|0|0", "3 Garam|*|350050|400000|0|0"}},
      {"scientific barcodes from a spreadsheet's display",
       "barcode;nama_barang;harga_beli_modal;harga_jual\n"
       "8.99988E+12;Sabun;3500;5000\n"
       "8,99988E+12;Sampo;3500;5000\n"
       "8999881234568.0;Odol;3500;5000\n",
       {"2 Sabun|8999880000000|350000|500000|0|0", "4 Odol|8999881234568|350000|500000|0|0",
        "3 ditolak: barcode: '8999880000000' sudah dipakai di baris 2"}},
      {"rows without a name skipped, blank lines ignored but numbered",
       "nama_barang,harga_beli_modal,harga_jual,stok_rak\n"
       "\n"
       ",100,200,5\n"
       "  ,,,\n"
       "Beras,60000,65000,10\n",
       {"5 Beras|*|6000000|6500000|10|0", "dilewati 1"}},
      {"fractions, negatives, formulas and empty prices refused with every reason",
       "barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang\n"
       "1,Minyak,3500,5000,\"2,5\",-1\n"
       "2,Mentega,=A1*2,5000,1,1\n"
       "3,Keju,,5000,1,1\n"
       "=\"0012\",Susu,1,1,1,1\n",
       {"2 ditolak: stok_rak: harus bilangan bulat: '2,5'; stok_gudang: tidak boleh negatif",
        "3 ditolak: harga_beli_modal: berisi rumus, bukan angka: '=A1*2'",
        "4 ditolak: harga_beli_modal: wajib diisi",
        "5 ditolak: barcode: berisi rumus: '=\"0012\"'"}},
      {"formula-like names are data",
       "nama_barang;harga_beli_modal;harga_jual\n"
       "=HYPERLINK(\"http://x\");1;2\n"
       "+62 Kopi;1;2\n"
       "-Diskon-;1;2\n"
       "@Home Sendok;1;2\n",
       {"2 =HYPERLINK(\"http://x\")|*|100|200|0|0", "3 +62 Kopi|*|100|200|0|0",
        "4 -Diskon-|*|100|200|0|0", "5 @Home Sendok|*|100|200|0|0"}},
      {"a title line above aliased headers; a quoted name over two lines",
       "Daftar Produk Toko Maju\n"
       "Kode Barang;Nama Produk;HPP (Modal);Harga Jual;Stok Awal (Rak);Stok Gudang;Catatan\n"
       "111;\"Roti\nTawar\";8000;10000;3;4;laris\n"
       "222;Selai;9000;12000;1;2;\n",
       {"3 Roti Tawar|111|800000|1000000|3|4", "4 Selai|222|900000|1200000|1|2"}},
      {"Windows-1252 text",
       "nama_barang,harga_beli_modal,harga_jual\nCaf\xE9 Latte,1,2\n",
       {"2 Caf\xC3\xA9 Latte|*|100|200|0|0"}},
  };
  // Each text is parsed under the name produk.csv and must be detected as CSV.
  for (const CsvCase& row : cases) {
    Result<ImportSheet> sheet = ParseImportBytes(row.text, "produk.csv");
    // ASSERT inside the loop stops the whole test at the first failing case; the case name in the
    // message says which one.
    ASSERT_TRUE(sheet.ok()) << row.name << ": " << sheet.status().message();
    EXPECT_EQ(sheet->format, ImportFormat::kCsv) << row.name;
    // Comparing whole vectors checks the order as well as that no extra row, refusal or skip line
    // appears.
    EXPECT_EQ(Lines(*sheet), row.lines) << row.name;
  }
}

// Builds a header followed by count copies of one data line, used to sit exactly at or one past
// the row limit.
std::string Repeat(const std::string& header, const std::string& line, int count) {
  std::string text = header;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Messages are compared by prefix, because some carry a detail after the fixed text.
TEST(ImportParse, WholeFileErrors) {
  // A zip local-header signature followed only by filler, which no zip reader can open as a
  // workbook.
  std::string zip_magic_only = "PK\x03\x04" + std::string(40, 'x');
  // The 26 zero bytes complete the 30-byte fixed part of a zip local header, so "mimetype" and the
  // OpenDocument media type follow right after it.
  std::string ods = "PK\x03\x04" + std::string(26, '\0') +
                    "mimetypeapplication/vnd.oasis.opendocument.spreadsheet";
  const std::string header = "nama_barang,harga_beli_modal,harga_jual\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // The PNG and UTF-16 bytes use the length-taking std::string constructor because they contain
  // NULs. The header case places ten blank and ten letter lines before the header, beyond the rows
  // searched. The size case is header plus kMaxImportBytes, so it exceeds the limit by the
  // header's length.
  const Case cases[] = {
      {"empty", "", "File 'produk.csv' kosong."},
      {"only a BOM and blanks", "\xEF\xBB\xBF \r\n\n", "File 'produk.csv' kosong."},
      {"binary of another kind", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       "Format File 'produk.csv' tidak dikenali. Gunakan file .csv, .xlsx atau .xls."},
      {"UTF-16 text", std::string("\xFF\xFEn\0a\0", 6),
       "File 'produk.csv' berformat teks UTF-16. Simpan ulang sebagai \"CSV UTF-8\"."},
      {"no name column", "barcode,harga\n1,2\n",
       "Kolom nama_barang tidak ditemukan. Baris judul harus memuat kolom: barcode, nama_barang, "
       "harga_beli_modal, harga_jual, stok_rak, stok_gudang."},
      {"a price column missing", "nama_barang,harga_beli_modal\nx,1\n",
       "Kolom wajib harga_jual tidak ditemukan di baris judul. Kolom template: barcode, "
       "nama_barang, harga_beli_modal, harga_jual, stok_rak, stok_gudang."},
      {"header below the first ten rows",
       std::string(10, '\n') + "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n" + header + "x,1,2\n",
       "Kolom nama_barang tidak ditemukan. Baris judul harus memuat kolom: barcode, nama_barang, "
       "harga_beli_modal, harga_jual, stok_rak, stok_gudang."},
      {"one row over the row limit", Repeat(header, "x,1,2\n", kMaxImportRows + 1),
       "File berisi lebih dari 20.000 baris data. Bagi menjadi beberapa file lalu impor satu per "
       "satu."},
      {"over the size limit", header + std::string(kMaxImportBytes, 'x'),
       "File 'produk.csv' terlalu besar (maks. 10 MB). Bagi menjadi beberapa file."},
      {"a zip that is no workbook", zip_magic_only, "File Excel (.xlsx) rusak"},
      {"OpenDocument", ods,
       "File 'produk.csv' berformat OpenDocument (.ods). Simpan ulang sebagai .xlsx atau .csv."},
      {"OLE2 signature over garbage", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, 'x'),
       "File Excel lama (.xls) rusak atau tidak dapat dibaca"},
  };
  // Every case is named produk.csv, yet the zip and OLE2 cases get Excel errors, so the format is
  // chosen from the bytes rather than the extension.
  for (const Case& row : cases) {
    Result<ImportSheet> sheet = ParseImportBytes(row.bytes, "produk.csv");
    ASSERT_FALSE(sheet.ok()) << row.name;
    EXPECT_TRUE(sheet.status().message().starts_with(row.message))
        << row.name << ": " << sheet.status().message();
  }
  // Exactly at the limit is fine.
  Result<ImportSheet> full = ParseImportBytes(Repeat(header, "x,1,2\n", kMaxImportRows), "a.csv");
  // Counterpart of the row-limit case: kMaxImportRows data rows must all be accepted.
  ASSERT_TRUE(full.ok()) << full.status().message();
  EXPECT_EQ(full->rows.size(), static_cast<size_t>(kMaxImportRows));
}

// The workbook is written at test time, so each cell's stored type, number or text, is chosen
// explicitly.
TEST(ImportParse, XlsxWorkbook) {
  testing::TempDir dir;
  std::string path = dir.File("produk.xlsx");
  // A first sheet of instructions without a header, then the data sheet with
  // numbers stored as numbers and amounts typed as texts.
  ASSERT_TRUE(testing::WriteWorkbook(
      path,
      {{"Petunjuk", {{Text("Isi sheet Data")}, {Text("nama barang wajib diisi")}}},
       {"Data",
        {{Text("Barcode"), Text("Nama Barang"), Text("Harga Beli"), Text("Harga Jual"),
          Text("Stok Rak"), Text("Stok Gudang")},
         {Number("8999881234567"), Text("Sabun Mandi"), Number("3500"), Text("Rp 5.000"),
          Number("10"), Number("50")},
         {},
         {Text(""), Text("Sampo"), Text("3,500"), Number("7250.5"), Number("2.5"), Number("1")},
         {Number("8.99988E+12"), Text(""), Number("1"), Number("1")},
         {Text("8.99E+12"), Text("Pasta Gigi"), Number("4000"), Number("6000")}}}}));
  // Petunjuk has no recognisable header, so the Data sheet is chosen; header_row counts within
  // that sheet.
  Result<ImportSheet> sheet = ParseImportFile(path, "produk.xlsx");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  EXPECT_EQ(sheet->format, ImportFormat::kXlsx);
  EXPECT_EQ(sheet->sheet, "Data");
  EXPECT_EQ(sheet->header_row, 1);
  // Row 3 is empty and ignored, not skipped. Sampo's only reason is the 2.5 stock. Row 5 has no
  // name and is the one skipped. Text "8.99E+12" expands to 8990000000000, just as the number form
  // would.
  EXPECT_EQ(Lines(*sheet), (std::vector<std::string>{
                               "2 Sabun Mandi|8999881234567|350000|500000|10|50",
                               "6 Pasta Gigi|8990000000000|400000|600000|0|0",
                               "4 ditolak: stok_rak: harus bilangan bulat: '2.5'",
                               "dilewati 1",
                           }));

  // The same file from its bytes gives the same rows.
  Result<ImportSheet> from_bytes = ParseImportBytes(ReadAll(path), "produk.xlsx");
  // Reading from bytes goes through format detection instead of the file path; the outcome must
  // not differ.
  ASSERT_TRUE(from_bytes.ok()) << from_bytes.status().message();
  EXPECT_EQ(Lines(*from_bytes), Lines(*sheet));
}

TEST(ImportParse, DamagedXlsx) {
  testing::TempDir dir;
  std::string path = dir.File("produk.xlsx");
  // A valid one-sheet workbook whose bytes are cut in half for the first case.
  ASSERT_TRUE(testing::WriteWorkbook(path, {{"Data", {{Text("nama_barang")}}}}));
  std::string bytes = ReadAll(path);

  // The sheet XML is replaced by one that ends mid-tag, and the parts are zipped again. The
  // archive stays readable and only the XML is broken.
  testing::XlsxParts parts = testing::WorkbookParts({{"Data", {{Text("nama_barang")}}}});
  parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row r=\"1\"><c";
  std::string broken_xml = dir.File("broken.xlsx");
  ASSERT_TRUE(testing::WriteZip(broken_xml, parts));

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"sheet XML cut short", ReadAll(broken_xml)},
  };
  for (const Case& row : cases) {
    Result<ImportSheet> sheet = ParseImportBytes(row.bytes, "produk.xlsx");
    ASSERT_FALSE(sheet.ok()) << row.name;
    // The prefix ends in ": ", so both failures must carry a detail after the fixed text.
    EXPECT_TRUE(
        sheet.status().message().starts_with("File Excel (.xlsx) rusak atau tidak dapat dibaca: "))
        << row.name << ": " << sheet.status().message();
  }
}

// old_format.xls: LibreOffice's legacy save of libreoffice_products.csv, with
// its en-US numbers stored as number cells.
TEST(ImportParse, LegacyXls) {
  // Row 4 is skipped and row 3 refused on two columns at once. Telur keeps the short barcode 1500
  // as given, and Garam gets none.
  Result<ImportSheet> sheet = ParseImportFile(Fixture("old_format.xls"), "produk.xls");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  EXPECT_EQ(sheet->format, ImportFormat::kXls);
  EXPECT_EQ(sheet->header_row, 1);
  EXPECT_EQ(Lines(*sheet), (std::vector<std::string>{
                               "2 Beras 5kg|8991234567890|6000000|6500000|10|20",
                               "5 Telur|1500|150000|200000|30|0",
                               "6 Garam|*|50000|100000|5|5",
                               "3 ditolak: stok_rak: harus bilangan bulat: '2.9'; stok_gudang: "
                               "tidak boleh negatif",
                               "dilewati 1",
                           }));
}

// products.xls (fixtures/regenerate.sh): barcodes stored as numbers, amounts
// typed as rupiah texts, and a workbook stream in the file's regular sectors.
TEST(ImportParse, LegacyXlsWithTemplateColumns) {
  // Read as bytes and parsed from memory, so the format comes from detection rather than from a
  // path.
  std::string bytes = ReadAll(OwnFixture("products.xls"));
  Result<ImportSheet> sheet = ParseImportBytes(bytes, "products.xls");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  EXPECT_EQ(sheet->format, ImportFormat::kXls);
  // 302 rows are the two template rows plus Produk Nomor 1 to 300 on rows 6 to 305.
  ASSERT_EQ(sheet->rows.size(), 302u);
  std::vector<std::string> lines = Lines(*sheet);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{
                "2 Sabun Mandi Lifebuoy|8999881234567|350000|500000|10|50",
                "3 Kopi Kapal Api|*|350000|500000|12|0",
                "6 Produk Nomor 1|8991000000001|100100|150100|1|1",
            }));
  // Index 301 is the last accepted row, since lines holds the 302 rows before the refusal and skip
  // lines.
  EXPECT_EQ(lines[301], "305 Produk Nomor 300|8991000000300|130000|180000|0|100");
  // Row 4 is refused and row 5 skipped, which is why the numbered products start at row 6.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 302, lines.end()),
      (std::vector<std::string>{"4 ditolak: stok_rak: harus bilangan bulat: '2.5'", "dilewati 1"}));
}

// Damaged legacy workbooks, from both fixtures: the small one keeps its
// workbook stream in the compound file's mini stream, the larger one in
// regular sectors.
TEST(ImportParse, DamagedXls) {
  // Both fixtures go through the same damage, so each of the two stream placements is covered.
  for (const std::string& path : {Fixture("old_format.xls"), OwnFixture("products.xls")}) {
    std::string bytes = ReadAll(path);
    // The sheet's DIMENSION record (id 0x0200, 14 bytes) made to claim 65,536
    // rows of 256 columns: refused before libfreexl allocates them.
    std::string huge = bytes;
    // The id 0x0200 and length 14 are searched as little-endian bytes, and the first occurrence is
    // taken as the sheet's record.
    size_t dimension = huge.find(std::string("\x00\x02\x0E\x00", 4));
    ASSERT_NE(dimension, std::string::npos) << path;
    // Record data starts 4 bytes past the header. Offset 8 is the 4-byte field after the 4-byte
    // first-row field, and offset 14 the 2-byte field after the first-column field.
    huge.replace(dimension + 8, 4, std::string("\x00\x00\x01\x00", 4));  // last row + 1
    huge.replace(dimension + 14, 2, std::string("\x00\x01", 2));         // last column + 1
    Result<ImportSheet> declared = ParseImportBytes(huge, "a.xls");
    ASSERT_FALSE(declared.ok()) << path;
    // This refusal is matched exactly, unlike the prefix checks for damaged files.
    EXPECT_EQ(declared.status().message(),
              "File Excel lama (.xls) terlalu besar untuk dibaca. Simpan ulang sebagai .xlsx atau "
              ".csv, atau bagi menjadi beberapa file.")
        << path;

    // Three cuts per fixture: half the file, all but its last 512 bytes, and only the first 600
    // bytes. Each must fail with the damaged-workbook prefix.
    for (size_t keep : {bytes.size() / 2, bytes.size() - 512, size_t{600}}) {
      Result<ImportSheet> truncated = ParseImportBytes(bytes.substr(0, keep), "a.xls");
      ASSERT_FALSE(truncated.ok()) << path << " cut to " << keep;
      EXPECT_TRUE(truncated.status().message().starts_with(
          "File Excel lama (.xls) rusak atau tidak dapat dibaca"))
          << path << ": " << truncated.status().message();
    }
  }
}

}  // namespace
}  // namespace dagamora::cloud
