/*
 * Imports a parsed spreadsheet into a store's catalogue within one database transaction. Import
 * parses the file first. Inside the transaction, a given key is either claimed or its stored
 * answer replayed. SheetWriter then receives the rows: Start loads the barcodes in use, Store
 * handles each row, and Finish flushes what is buffered. The outcome is summarised, and with a key
 * it is encoded and completed under that key, so a resend decodes the same ImportResult.
 */
#include "cloud/services/import_service.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "cloud/import/ean13.h"
#include "cloud/repository/idempotency_repository.h"
#include "cloud/repository/product_repository.h"
#include "cloud/repository/stock_mutation_repository.h"
#include "cloud/services/digest.h"
#include "cloud/services/idempotent_request.h"

namespace dagamora::cloud {
namespace {

// The reference text written on every stock movement this import creates.
constexpr const char* kReference = "Import Excel";
// How many refused rows NothingToStore quotes before only counting the rest.
constexpr size_t kReasonsInMessage = 5;

Status Invalid(const std::string& message) { return Status::Error(StatusCode::kInvalid, message); }

// What a stock count's change from `before` to `after` at `place` writes.
void AddStockChange(std::vector<StockMutation>& out, const char* place, int64_t before,
                    int64_t after) {
  // An equal count writes nothing. A rise is a PURCHASE from SUPPLIER into the place; a fall is an
  // ADJUSTMENT from the place to SYSTEM. For example, shelf 10 to 4 writes ADJUSTMENT RAK to
  // SYSTEM, quantity 6.
  if (after == before) return;
  StockMutation m;
  m.type = after > before ? "PURCHASE" : "ADJUSTMENT";
  m.from_location = after > before ? "SUPPLIER" : place;
  m.to_location = after > before ? place : "SYSTEM";
  m.quantity = after > before ? after - before : before - after;
  out.push_back(m);
}

std::string Summary(const ImportResult& r) {
  std::string text = "Import selesai: " + std::to_string(r.imported()) + " produk tersimpan (" +
                     std::to_string(r.created) + " baru, " + std::to_string(r.updated) +
                     " diperbarui)";
  // Skipped and refused parts are appended only when nonzero.
  if (r.skipped > 0) text += ", " + std::to_string(r.skipped) + " baris tanpa nama dilewati";
  if (!r.refused.empty()) text += ", " + std::to_string(r.refused.size()) + " baris ditolak";
  return text;
}

std::string NothingToStore(const ImportSheet& sheet) {
  // With no refused rows, the sheet simply held nothing, so the message says which columns to fill
  // instead of listing reasons.
  if (sheet.refused.empty()) {
    return "Tidak ada data produk yang dapat diimpor: isi nama_barang, harga_beli_modal dan "
           "harga_jual di bawah baris judul";
  }
  std::string text = "Tidak ada baris yang dapat disimpan.";
  for (size_t i = 0; i < sheet.refused.size() && i < kReasonsInMessage; ++i) {
    text += " Baris " + std::to_string(sheet.refused[i].row) + ": " + sheet.refused[i].reason + ".";
  }
  // For example, 8 refused rows quote the first 5 and end with "(dan 3 baris lain)".
  if (sheet.refused.size() > kReasonsInMessage) {
    text += " (dan " + std::to_string(sheet.refused.size() - kReasonsInMessage) + " baris lain)";
  }
  return text;
}

// The stored answer of a key, so a repeated send gets the first result.
std::string Encode(const ImportResult& r) {
  nlohmann::json refused = nlohmann::json::array();
  // Each refused row is stored as a two-element array [row, reason], which Decode reads back by
  // position.
  for (const RefusedRow& row : r.refused) refused.push_back({row.row, row.reason});
  return nlohmann::json{{"created", r.created},
                        {"updated", r.updated},
                        {"skipped", r.skipped},
                        {"refused", refused},
                        {"message", r.message}}
      .dump();
}

Result<ImportResult> Decode(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Status::Error("stored import answer unreadable");
  ImportResult r;
  // Missing fields fall back to zero or empty, so an answer stored without them still decodes.
  r.created = j.value("created", int64_t{0});
  r.updated = j.value("updated", int64_t{0});
  r.skipped = j.value("skipped", int64_t{0});
  r.message = j.value("message", std::string());
  for (const auto& row : j.value("refused", nlohmann::json::array())) {
    r.refused.push_back({row.at(0).get<int64_t>(), row.at(1).get<std::string>()});
  }
  return r;
}

// Writes a sheet's rows: known barcodes one by one (each product's row is
// locked, read and updated, so a sale at the same moment is not lost), new
// products and all movements in multi-row statements, which keeps a large
// import to a few dozen round trips on PostgreSQL.
class SheetWriter {
 public:
  // Rows per multi-row insert, and the buffer size at which products or movements are flushed.
  static constexpr size_t kBatch = 250;

  // Holds references to the transaction and context, so the writer must not outlive Import's
  // transaction body.
  SheetWriter(Transaction& tx, const AuthContext& ctx, int64_t now)
      : tx_(tx), ctx_(ctx), now_(now) {}

  // Must run before Store. known_ decides update versus create. taken_ also holds every barcode in
  // the file, so a generated code cannot collide with a barcode appearing in a later row.
  Status Start(const ImportSheet& sheet) {
    Result<std::vector<std::string>> barcodes =
        product_repository::ListBarcodes(tx_, ctx_.tenant_id);
    if (!barcodes.ok()) return barcodes.status();
    known_.insert(barcodes->begin(), barcodes->end());
    taken_ = known_;
    for (const ImportRow& row : sheet.rows) {
      if (row.barcode) taken_.insert(*row.barcode);
    }
    return Status::Ok();
  }

  // Both paths take the product fields from the row. Only an update writes movements at once; new
  // products wait in fresh_ until a flush gives them ids.
  Status Store(const ImportRow& row, ImportResult& result) {
    Product product;
    product.name = row.name;
    product.cost_price = row.cost;
    product.selling_price = row.price;
    product.shelf_stock = row.shelf;
    product.warehouse_stock = row.warehouse;
    // The lock taken by GetByBarcodeForUpdate makes the stock read here the one replaced, so the
    // movements are the true difference.
    if (row.barcode && known_.count(*row.barcode)) {
      Result<Product> before =
          product_repository::GetByBarcodeForUpdate(tx_, ctx_.tenant_id, *row.barcode);
      if (!before.ok()) return before.status();
      product.id = before->id;
      product.barcode = *row.barcode;
      RETURN_IF_ERROR(product_repository::Update(tx_, ctx_.tenant_id, product, now_));
      AddMoves(product.id, before->shelf_stock, row.shelf, before->warehouse_stock, row.warehouse);
      ++result.updated;
      return moves_.size() >= kBatch ? FlushMoves() : Status::Ok();
    }
    if (row.barcode) {
      product.barcode = *row.barcode;
    } else {
      // A generated code is checked against taken_ and then added to it, so the next generated
      // code differs too.
      Result<std::string> code =
          GenerateStoreEan13([&](std::string_view c) { return taken_.count(std::string(c)) > 0; });
      if (!code.ok()) return code.status();
      product.barcode = *code;
      taken_.insert(product.barcode);
    }
    fresh_.push_back(std::move(product));
    ++result.created;
    return fresh_.size() >= kBatch ? FlushProducts() : Status::Ok();
  }

  // Products go first because their flush adds opening-stock movements that FlushMoves must then
  // write.
  Status Finish() {
    RETURN_IF_ERROR(FlushProducts());
    return FlushMoves();
  }

 private:
  // Collects at most two movements, one for shelf (RAK) and one for warehouse (GUDANG), stamped
  // with the product, user and import time.
  void AddMoves(int64_t product_id, int64_t shelf_before, int64_t shelf_after,
                int64_t warehouse_before, int64_t warehouse_after) {
    std::vector<StockMutation> changes;
    AddStockChange(changes, "RAK", shelf_before, shelf_after);
    AddStockChange(changes, "GUDANG", warehouse_before, warehouse_after);
    for (StockMutation& m : changes) {
      m.product_id = product_id;
      m.reference = kReference;
      m.user_id = ctx_.user_id;
      m.created_at = now_;
      moves_.push_back(std::move(m));
    }
  }

  // Pairs each returned id with the product at the same position in fresh_, and writes opening
  // stock as a rise from 0.
  Status FlushProducts() {
    Result<std::vector<int64_t>> ids =
        product_repository::InsertMany(tx_, ctx_.tenant_id, fresh_, now_);
    if (!ids.ok()) return ids.status();
    for (size_t i = 0; i < fresh_.size(); ++i) {
      AddMoves((*ids)[i], 0, fresh_[i].shelf_stock, 0, fresh_[i].warehouse_stock);
    }
    fresh_.clear();
    return moves_.size() >= kBatch ? FlushMoves() : Status::Ok();
  }

  Status FlushMoves() {
    // Writes in slices of kBatch; for example, 600 movements go as 250, 250 and 100.
    for (size_t at = 0; at < moves_.size(); at += kBatch) {
      std::vector<StockMutation> batch(moves_.begin() + at,
                                       moves_.begin() + std::min(moves_.size(), at + kBatch));
      RETURN_IF_ERROR(stock_mutation_repository::InsertMany(tx_, ctx_.tenant_id, batch));
    }
    moves_.clear();
    return Status::Ok();
  }

  Transaction& tx_;
  const AuthContext& ctx_;
  int64_t now_;
  std::unordered_set<std::string> known_;  // the store's visible barcodes
  std::unordered_set<std::string> taken_;  // those and the file's own
  std::vector<Product> fresh_;
  std::vector<StockMutation> moves_;
};

}  // namespace

ImportService::ImportService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<ImportResult> ImportService::Import(const AuthContext& ctx, std::string_view file_bytes,
                                           std::string_view file_name,
                                           const std::string& idempotency_key) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  // Keys longer than 200 characters are refused before any parsing or database work.
  if (idempotency_key.size() > 200) return Invalid("Idempotency-Key terlalu panjang");
  // Reading the file is the slow part; it runs before the transaction.
  Result<ImportSheet> sheet = ParseImportBytes(file_bytes, file_name);
  if (!sheet.ok()) return Invalid(sheet.status().message());
  // Only the file bytes are hashed, so the same file resent under the same key replays even under
  // another name; without a key no hash is needed.
  std::string hash = idempotency_key.empty() ? "" : Sha256Hex(file_bytes);

  ImportResult result;
  Status status = RunInTransaction(db_, [&](Transaction& tx) -> Status {
    // Resetting at each run of the body keeps counts from an earlier attempt out of the answer.
    result = ImportResult{};
    int64_t now = clock_();
    if (!idempotency_key.empty()) {
      auto first = ClaimOrReplay(tx, ctx.tenant_id, idempotency_key, hash, now);
      if (!first.ok()) return first.status();
      // An owned record without a stored response cannot be replayed as an import result, so it is
      // refused.
      if (*first) {
        if (!(*first)->response)
          return Invalid("Idempotency-Key sudah dipakai untuk permintaan lain");
        Result<ImportResult> stored = Decode(*(*first)->response);
        if (!stored.ok()) return stored.status();
        result = std::move(*stored);
        return Status::Ok();
      }
    }
    // Checked after the claim, so the returned error also abandons the claim made in this
    // transaction.
    if (sheet->rows.empty()) return Invalid(NothingToStore(*sheet));
    SheetWriter writer(tx, ctx, now);
    RETURN_IF_ERROR(writer.Start(*sheet));
    for (const ImportRow& row : sheet->rows) RETURN_IF_ERROR(writer.Store(row, result));
    RETURN_IF_ERROR(writer.Finish());
    // created and updated come from the writer; skipped and refused come from the parsed sheet.
    result.skipped = sheet->skipped;
    result.refused = sheet->refused;
    result.message = Summary(result);
    if (idempotency_key.empty()) return Status::Ok();
    // Completing in the same transaction commits the answer together with the catalogue changes it
    // describes.
    return idempotency_repository::Complete(tx, ctx.tenant_id, idempotency_key, std::nullopt,
                                            Encode(result));
  });
  // A conflict surfaces as a retry hint about the same barcode being stored by another request.
  if (status.code() == StatusCode::kConflict) {
    return Status::Error(StatusCode::kConflict,
                         "Barcode yang sama sedang disimpan oleh permintaan lain; coba lagi");
  }
  RETURN_IF_ERROR(status);
  return result;
}

}  // namespace dagamora::cloud
