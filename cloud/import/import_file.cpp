/*
 * Parses an uploaded product list into an ImportSheet. The entry points check for emptiness and
 * size, and Parse picks CSV, XLSX or XLS from the leading bytes and hands the file to the matching
 * reader. The reader feeds each row to a ProductRows sink, which finds the header row and then
 * turns each later row into an ImportRow, a refusal with its reasons, or a skipped count, writing
 * straight into the ImportSheet it was built on. Workbooks that arrive only as bytes are first
 * written to a TempFile, because their readers take a path.
 */
#include "cloud/import/import_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "cloud/import/cell_values.h"
#include "cloud/import/column_headers.h"
#include "cloud/import/sheet_source.h"

namespace dagamora::cloud {
namespace {

// Bytes looked at for signs of a binary file that is no spreadsheet.
constexpr size_t kSniffBytes = 64 * 1024;

constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kEmptyZipMagic = "PK\x05\x06";
constexpr std::string_view kOle2Magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kOdsMime = "mimetypeapplication/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view kUseFormats = "Gunakan file .csv, .xlsx atau .xls.";

std::string Named(std::string_view file_name) {
  return file_name.empty() ? "File" : "File '" + std::string(file_name) + "'";
}

// Groups digits with dots from the right: for 20000 a dot goes in at index 2, giving "20.000", and
// the next index, -1, ends the loop.
std::string Thousands(int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ".");
  }
  return digits;
}

// A name on one line: a line break typed inside a cell would split receipts.
std::string OneLine(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    // Blanks at the start, and any blank after a space, are dropped, so "Teh\r\n  Manis" becomes
    // "Teh Manis".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// Turns the rows of a sheet into product rows, refusals and counts.
class ProductRows : public RowSink {
 public:
  explicit ProductRows(ImportSheet& out) : out_(out) {}

  // Once a header is found, later sheets change neither the sheet name nor the search count;
  // before that, each sheet records its name and counts from zero again.
  void BeginSheet(std::string_view name) override {
    if (columns_) return;
    out_.sheet = std::string(name);
    rows_before_header_ = 0;
  }

  // With kHeaderSearchRows at 10, a sheet whose first ten rows handed in hold no header is given
  // up, and the reader moves on.
  bool SheetDone() const override { return !columns_ && rows_before_header_ >= kHeaderSearchRows; }
  bool Found() const override { return columns_.has_value(); }

  Status Row(int64_t number, std::vector<SourceCell>& cells) override {
    // MapHeaderRow answers nullopt for a row that is not a header, an error that ends the read, or
    // the column map.
    if (!columns_) {
      ++rows_before_header_;
      std::optional<Result<ColumnMap>> header = MapHeaderRow(cells);
      if (!header) return Status::Ok();
      if (!header->ok()) return header->status();
      columns_ = header->value();
      out_.header_row = number;
      return Status::Ok();
    }
    // data_rows_ counts across the whole file, so the 20,001st data row ends the read instead of
    // being refused on its own.
    if (++data_rows_ > kMaxImportRows) {
      return Status::Error("File berisi lebih dari " + Thousands(kMaxImportRows) +
                           " baris data. Bagi menjadi beberapa file lalu impor satu per satu.");
    }
    Product(number, cells);
    return Status::Ok();
  }

 private:
  // A column the header lacks, or a row shorter than the header, reads as one shared empty cell.
  const SourceCell& Cell(const std::vector<SourceCell>& cells, Column column) const {
    static const SourceCell kEmpty;
    const std::optional<size_t>& index = (*columns_)[column];
    return index && *index < cells.size() ? cells[*index] : kEmpty;
  }

  void Product(int64_t number, const std::vector<SourceCell>& cells) {
    ImportRow row;
    row.row = number;
    row.name = OneLine(TrimSpaces(Cell(cells, Column::kName).text));
    // A nameless row counts as skipped only if some other cell holds text; an entirely blank row
    // leaves no trace.
    if (row.name.empty()) {
      bool blank = true;
      for (const SourceCell& cell : cells) blank = blank && TrimSpaces(cell.text).empty();
      if (!blank) ++out_.skipped;
      return;
    }
    std::string reasons;
    auto refuse = [&](Column column, const std::string& reason) {
      if (!reasons.empty()) reasons += "; ";
      reasons += std::string(ColumnName(column)) + ": " + reason;
    };
    if (row.name.size() > kMaxNameBytes) {
      refuse(Column::kName,
             "terlalu panjang (maks. " + std::to_string(kMaxNameBytes) + " karakter)");
    }
    Result<std::optional<std::string>> barcode = NormalizeBarcode(Cell(cells, Column::kBarcode));
    if (!barcode.ok()) {
      refuse(Column::kBarcode, barcode.status().message());
    } else if (*barcode) {
      // The first row to carry a barcode stays in the map even if it is refused for another
      // reason, so later rows with that barcode are refused and name it.
      auto [seen, fresh] = first_row_of_barcode_.emplace(**barcode, number);
      if (!fresh) {
        refuse(Column::kBarcode,
               "'" + **barcode + "' sudah dipakai di baris " + std::to_string(seen->second));
      }
      row.barcode = std::move(*barcode);
    }
    auto money = [&](Column column, int64_t& target) {
      const SourceCell& cell = Cell(cells, column);
      // An empty price cell is refused as required; the return leaves the lambda without parsing.
      if (TrimSpaces(cell.text).empty()) return refuse(column, "wajib diisi");
      Result<int64_t> value = ParseMoney(cell);
      if (value.ok()) {
        target = *value;
      } else {
        refuse(column, value.status().message());
      }
    };
    auto stock = [&](Column column, int64_t& target) {
      const SourceCell& cell = Cell(cells, column);
      if (TrimSpaces(cell.text).empty()) return;  // 0 by default
      Result<int64_t> value = ParseStock(cell);
      if (value.ok()) {
        target = *value;
      } else {
        refuse(column, value.status().message());
      }
    };
    money(Column::kCost, row.cost);
    money(Column::kPrice, row.price);
    stock(Column::kShelf, row.shelf);
    stock(Column::kWarehouse, row.warehouse);
    // All four value columns are checked before this point, so a refused row lists every failing
    // column.
    if (!reasons.empty()) {
      out_.refused.push_back({number, std::move(reasons)});
      return;
    }
    out_.rows.push_back(std::move(row));
  }

  ImportSheet& out_;
  std::optional<ColumnMap> columns_;
  int rows_before_header_ = 0;
  int64_t data_rows_ = 0;
  std::unordered_map<std::string, int64_t> first_row_of_barcode_;
};

// A temporary file holding `bytes`, removed with the object.
class TempFile {
 public:
  static Result<std::unique_ptr<TempFile>> Write(std::string_view bytes) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dagamora-import-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return Status::Error("Gagal menyimpan file sementara untuk dibaca");
    // The object exists before any byte is written, so each failure path below still unlinks the
    // file through the destructor; the descriptor is closed and readers reopen the file by path.
    auto file = std::unique_ptr<TempFile>(new TempFile(path));
    size_t written = 0;
    // write may accept fewer bytes than asked, so the loop resumes at `written`.
    while (written < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) {
        ::close(fd);
        return Status::Error("Gagal menyimpan file sementara untuk dibaca");
      }
      written += static_cast<size_t>(n);
    }
    ::close(fd);
    return file;
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Control characters other than tab, CR and LF: a binary file.
bool LooksBinary(std::string_view bytes) {
  // Bytes from 0x80 up pass, so UTF-8 and Windows-1252 text is not taken for binary.
  for (char raw : bytes.substr(0, kSniffBytes)) {
    unsigned char c = static_cast<unsigned char>(raw);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
  }
  return false;
}

Status TooLarge(std::string_view file_name) {
  return Status::Error(Named(file_name) + " terlalu besar (maks. " +
                       std::to_string(kMaxImportBytes / (1024 * 1024)) +
                       " MB). Bagi menjadi beberapa file.");
}

// `bytes` is the whole file, or for a workbook on disk at least its start.
Result<ImportSheet> Parse(std::string_view bytes, const std::string* path,
                          std::string_view file_name) {
  ImportSheet out;
  ProductRows rows(out);
  Status read;
  if (bytes.starts_with(kZipMagic) || bytes.starts_with(kEmptyZipMagic)) {
    out.format = ImportFormat::kXlsx;
    // In a zip, an entry's name starts at byte 30 of its local header, so an archive whose first
    // name and stored content match kOdsMime is refused before the XLSX reader sees it.
    if (bytes.size() >= 30 + kOdsMime.size() && bytes.substr(30, kOdsMime.size()) == kOdsMime) {
      return Status::Error(Named(file_name) +
                           " berformat OpenDocument (.ods). Simpan ulang sebagai .xlsx atau .csv.");
    }
    // temp lives until the end of this branch, so the file is removed right after ReadXlsx
    // returns.
    std::unique_ptr<TempFile> temp;
    if (path == nullptr) {
      Result<std::unique_ptr<TempFile>> written = TempFile::Write(bytes);
      if (!written.ok()) return written.status();
      temp = std::move(*written);
    }
    read = ReadXlsx(path != nullptr ? *path : temp->path(), rows);
  } else if (bytes.starts_with(kOle2Magic)) {
    out.format = ImportFormat::kXls;
    std::unique_ptr<TempFile> temp;
    if (path == nullptr) {
      Result<std::unique_ptr<TempFile>> written = TempFile::Write(bytes);
      if (!written.ok()) return written.status();
      temp = std::move(*written);
    }
    read = ReadXls(path != nullptr ? *path : temp->path(), bytes, rows);
  } else {
    std::string_view text = bytes;
    // The BOM is skipped only for the emptiness test; ReadCsv gets the original bytes.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (TrimSpaces(text).empty()) return Status::Error(Named(file_name) + " kosong.");
    // Checked before LooksBinary because UTF-16 text carries zero bytes, which would otherwise be
    // reported as an unknown format.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
      return Status::Error(Named(file_name) +
                           " berformat teks UTF-16. Simpan ulang sebagai \"CSV UTF-8\".");
    }
    if (LooksBinary(bytes)) {
      return Status::Error("Format " + Named(file_name) + " tidak dikenali. " +
                           std::string(kUseFormats));
    }
    out.format = ImportFormat::kCsv;
    read = ReadCsv(bytes, rows);
  }
  if (!read.ok()) return read;
  if (!rows.Found()) {
    return Status::Error(
        "Kolom nama_barang tidak ditemukan. Baris judul harus memuat kolom: barcode, "
        "nama_barang, harga_beli_modal, harga_jual, stok_rak, stok_gudang.");
  }
  // sheet is empty for CSV, so any name stored through BeginSheet is dropped.
  if (out.format == ImportFormat::kCsv) out.sheet.clear();
  return out;
}

}  // namespace

Result<ImportSheet> ParseImportBytes(std::string_view bytes, std::string_view file_name) {
  if (bytes.empty()) return Status::Error(Named(file_name) + " kosong.");
  if (bytes.size() > kMaxImportBytes) return TooLarge(file_name);
  // No path is passed, so workbooks go through a TempFile.
  return Parse(bytes, nullptr, file_name);
}

Result<ImportSheet> ParseImportFile(const std::string& path, std::string_view file_name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error(Named(file_name) + " tidak dapat dibuka.");
  // The size is taken by seeking to the end, so an empty or oversized file is refused before it is
  // read into memory.
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return Status::Error(Named(file_name) + " tidak dapat dibaca.");
  if (size == 0) return Status::Error(Named(file_name) + " kosong.");
  if (static_cast<uint64_t>(size) > kMaxImportBytes) return TooLarge(file_name);
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return Status::Error(Named(file_name) + " tidak dapat dibaca.");
  return Parse(bytes, &path, file_name);
}

}  // namespace dagamora::cloud
