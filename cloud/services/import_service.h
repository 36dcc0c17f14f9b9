// The catalogue's spreadsheet import: one uploaded file (CSV, XLSX or legacy
// XLS, read by import/import_file.h) stored in one transaction, so a failed
// import leaves the catalogue as it was.
//
// Each product row: a barcode the store's catalogue has updates that product
// (name, prices, and both stock counts set to the file's; the difference is
// written as movements: a rise "PURCHASE" from "SUPPLIER", a fall
// "ADJUSTMENT" to "SYSTEM", reference "Import Excel"); any other barcode, or
// none (an in-store EAN-13 is made), creates a product with "PURCHASE"
// movements for its opening stock. Rows without a name are skipped and
// counted; refused rows come back with their row numbers and reasons and do
// not stop the others.
//
// Idempotency: with a key, the same key and the same file within kIdempotencyWindow
// answer the first import's result and store nothing; the same key with
// another file is kInvalid. The key is claimed inside the import's
// transaction (a unique constraint), so two sends at once store one import.
//
// Errors: kForbidden for a cashier; kInvalid for a file that cannot be read
// (the reader's message) or that holds no product row to store; kConflict
// when another import stores the same new barcode at the same moment.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cloud/import/import_file.h"
#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

struct ImportResult {
  int64_t created = 0;
  int64_t updated = 0;
  int64_t skipped = 0;
  std::vector<RefusedRow> refused;
  std::string message;

  int64_t imported() const { return created + updated; }
};

class ImportService {
 public:
  explicit ImportService(Database& db, Clock clock = SystemClock());

  Result<ImportResult> Import(const AuthContext& ctx, std::string_view file_bytes,
                              std::string_view file_name, const std::string& idempotency_key);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace dagamora::cloud
