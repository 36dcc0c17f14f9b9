// A store's settings: read (a default record is created on the first read),
// saved from the settings screen's form fields, and the setup wizard's call.
//
// The store's name, address, phone and receipt text are the tenant's own
// fields; the settings record shows and changes those same values. An
// administrator saves every field; a cashier's save changes only the
// printer field bridge_token and leaves the rest as stored.
//
// Thread safety: safe for concurrent use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

// Field name to the messages about it.
using FieldErrors = std::map<std::string, std::vector<std::string>>;

struct StoreSetup {
  std::string store_name, store_address, store_phone;
  int64_t tax_rate_hundredths = 0;
};

class SettingsService {
 public:
  explicit SettingsService(Database& db, Clock clock = SystemClock());

  // nullopt for the platform account (it has no store).
  Result<std::optional<Settings>> Get(const AuthContext& ctx);
  // `fields` are the form's text parts (booleans "1"/"0"); absent fields
  // keep their stored values and unknown ones are ignored. receipt_logo is
  // the stored path the caller already saved the image under ("" removes).
  // Invalid values: kInvalid, with the messages per field in `errors`.
  Result<Settings> Save(const AuthContext& ctx, const std::map<std::string, std::string>& fields,
                        FieldErrors* errors);
  // The wizard: the store's identity and tax rate; marks the setup done.
  Status Setup(const AuthContext& ctx, const StoreSetup& setup);

 private:
  Database& db_;
  Clock clock_;
};

// "11.5" or "11,5" as hundredths (1150); nullopt for anything else or more
// than two decimals.
std::optional<int64_t> ParseHundredths(const std::string& text);

}  // namespace dagamora::cloud
