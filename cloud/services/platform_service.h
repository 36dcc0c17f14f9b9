// The platform account's view of the stores: list them with their account
// counts, register one with its first administrator, change its name,
// address and phone, and switch it off or on. Switching off revokes every
// token of the store (its sign-ins end at once; the token check also refuses
// a switched-off store) and AccountService refuses its sign-in until it is
// switched on; nothing of its data is touched. Stores are never deleted.
//
// Every call needs the platform's role: kForbidden for a store's account.
// Errors otherwise: kInvalid (422) for a broken rule (name, store ID,
// username, a password under 6 characters), kConflict (409) for a taken
// store ID, kNotFound (404) for an unknown store.
//
// Thread safety: safe for concurrent use; keeps no state between calls.
#pragma once

#include <string>
#include <vector>

#include "cloud/models/content.h"
#include "cloud/services/account_service.h"
#include "cloud/services/auth_context.h"
#include "cloud/services/clock.h"
#include "cloud/storage/database.h"

namespace dagamora::cloud {

struct StoreInput {
  std::string name;
  std::string slug;  // empty: made from the name
  std::string address, phone;
  std::string admin_username, admin_password;
};

class PlatformService {
 public:
  PlatformService(Database& db, AccountService& accounts);

  Result<std::vector<StoreSummary>> ListStores(const AuthContext& ctx);
  // Creates the store with its settings, vault and administrator.
  Result<StoreSummary> RegisterStore(const AuthContext& ctx, const StoreInput& input);
  // Changes name, address and phone; the store ID stays.
  Result<StoreSummary> UpdateStore(const AuthContext& ctx, int64_t tenant_id,
                                   const StoreInput& input);
  // Switches the store off when on, on when off; answers its new state.
  Result<StoreSummary> ToggleStore(const AuthContext& ctx, int64_t tenant_id);

 private:
  Database& db_;
  AccountService& accounts_;
};

// kForbidden unless the caller is the platform's account.
Status RequirePlatform(const AuthContext& ctx);

// A store ID made from a store's name: lower-case letters and digits, other
// runs of characters as one '-', at most 36 characters (room for a "-N"
// suffix), "toko-" in front of one shorter than 3.
std::string SlugFromName(const std::string& name);

}  // namespace dagamora::cloud
