// Who is calling: taken from the token by AccountService::Authenticate and
// handed to every other service call. The store id here is the only one a
// service uses; ids in bodies and paths are looked up inside this store.
#pragma once

#include <cstdint>
#include <string>

#include "backend/common/status.h"
#include "cloud/models/records.h"

namespace dagamora::cloud {

struct AuthContext {
  int64_t tenant_id = 0;  // 0 for the platform's accounts
  int64_t user_id = 0;
  std::string username;
  std::string role;
  int utc_offset = 7 * 3600;  // the store's, for its days and the times answered

  bool is_admin() const { return role == kRoleAdmin; }
  bool is_platform() const { return role == kRoleSuperadmin; }
};

// kForbidden unless the caller is the store's administrator.
inline Status RequireAdmin(const AuthContext& ctx) {
  if (ctx.is_admin() && ctx.tenant_id != 0) return Status::Ok();
  return Status::Error(StatusCode::kForbidden, "Akses ditolak: hanya admin toko yang diizinkan");
}

// kForbidden unless the caller belongs to a store (admin or cashier).
inline Status RequireStoreUser(const AuthContext& ctx) {
  if (ctx.tenant_id != 0 && (ctx.is_admin() || ctx.role == kRoleCashier)) return Status::Ok();
  return Status::Error(StatusCode::kForbidden, "Akses ditolak: hanya pengguna toko");
}

}  // namespace dagamora::cloud
