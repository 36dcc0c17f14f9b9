/*
 * Platform-administrator operations on stores. Each public method checks RequirePlatform first,
 * then works through platform_repository in its own transaction. RegisterStore leaves creation to
 * AccountService::CreateStore, reads the new store's summary back, and makes a store ID from the
 * name when none is given, retrying numbered variants on conflict. UpdateStore and ToggleStore
 * treat zero changed rows as an unknown store.
 */
#include "cloud/services/platform_service.h"

#include "cloud/repository/platform_repository.h"

namespace dagamora::cloud {
namespace {

// Attempts at a made store ID before giving up: "name", "name-2", ...
constexpr int kSlugAttempts = 50;

// Strips spaces, tabs, CR and LF from both ends; text made only of these becomes "".
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

Status NotFound() { return Status::NotFound("Toko tidak ditemukan"); }

}  // namespace

Status RequirePlatform(const AuthContext& ctx) {
  // Both the platform role and tenant id 0 are required, so a platform-role context bound to a
  // store is refused.
  if (ctx.is_platform() && ctx.tenant_id == 0) return Status::Ok();
  return Status::Error(StatusCode::kForbidden, "Akses ditolak: hanya admin platform");
}

// Example: "Toko Maju Jaya!" gives "toko-maju-jaya", the '-' from '!' being dropped at the end.
// "AB" gives "ab", which is under 3 characters and so becomes "toko-ab". Any byte outside ASCII
// letters and digits acts as a separator.
std::string SlugFromName(const std::string& name) {
  std::string slug;
  for (char c : name) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (keep) {
      slug += lower;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  // The cut comes before trailing dashes are stripped, so a cut landing on a '-' leaves no dash at
  // the end.
  if (slug.size() > 36) slug.resize(36);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.size() < 3) slug = slug.empty() ? "toko" : "toko-" + slug;
  return slug;
}

PlatformService::PlatformService(Database& db, AccountService& accounts)
    : db_(db), accounts_(accounts) {}

Result<std::vector<StoreSummary>> PlatformService::ListStores(const AuthContext& ctx) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::vector<StoreSummary> stores;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<std::vector<StoreSummary>> found = platform_repository::ListStores(tx);
    if (!found.ok()) return found.status();
    stores = std::move(*found);
    return Status::Ok();
  }));
  return stores;
}

Result<StoreSummary> PlatformService::RegisterStore(const AuthContext& ctx,
                                                    const StoreInput& input) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  StoreRegistration registration{input.name, Trim(input.slug), input.admin_username,
                                 input.admin_password};
  // Both branches below assign this before it is read, since the loop runs at least once.
  Result<Tenant> tenant = Status::Error("no attempt");
  // A store ID given by the caller is tried once, and its conflict is answered as it is.
  if (!registration.store_slug.empty()) {
    tenant = accounts_.CreateStore(registration);
  } else {
    if (Trim(input.name).empty())
      return Status::Error(StatusCode::kInvalid, "Nama toko wajib diisi");
    const std::string base = SlugFromName(Trim(input.name));
    // Tries base, base-2, ..., base-50. The loop stops at success or at any error other than
    // kConflict; if all 50 conflict, the last conflict is answered.
    for (int attempt = 1; attempt <= kSlugAttempts; ++attempt) {
      registration.store_slug = attempt == 1 ? base : base + "-" + std::to_string(attempt);
      tenant = accounts_.CreateStore(registration);
      // "superadmin" and taken IDs are conflicts: try the next one.
      if (tenant.ok() || tenant.status().code() != StatusCode::kConflict) break;
    }
  }
  if (!tenant.ok()) return tenant.status();
  StoreSummary created;
  // The summary is read in a separate read transaction after CreateStore has finished.
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    Result<StoreSummary> found = platform_repository::GetStore(tx, tenant->id);
    if (!found.ok()) return found.status();
    created = *found;
    return Status::Ok();
  }));
  return created;
}

Result<StoreSummary> PlatformService::UpdateStore(const AuthContext& ctx, int64_t tenant_id,
                                                  const StoreInput& input) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  std::string name = Trim(input.name);
  if (name.empty()) return Status::Error(StatusCode::kInvalid, "Nama toko wajib diisi");
  StoreSummary updated;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t changed = 0;
    RETURN_IF_ERROR(platform_repository::UpdateDetails(tx, tenant_id, name, Trim(input.address),
                                                       Trim(input.phone), &changed));
    // No changed row means no store has this id, answered as kNotFound.
    if (changed == 0) return NotFound();
    Result<StoreSummary> found = platform_repository::GetStore(tx, tenant_id);
    if (!found.ok()) return found.status();
    updated = *found;
    return Status::Ok();
  }));
  return updated;
}

Result<StoreSummary> PlatformService::ToggleStore(const AuthContext& ctx, int64_t tenant_id) {
  RETURN_IF_ERROR(RequirePlatform(ctx));
  StoreSummary toggled;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t changed = 0;
    RETURN_IF_ERROR(platform_repository::ToggleActive(tx, tenant_id, &changed));
    if (changed == 0) return NotFound();
    Result<StoreSummary> found = platform_repository::GetStore(tx, tenant_id);
    if (!found.ok()) return found.status();
    toggled = *found;
    // Tokens are revoked in the same transaction that switches the store off. Switching back on
    // restores none of them.
    if (!toggled.tenant.active) return platform_repository::RevokeStoreTokens(tx, tenant_id);
    return Status::Ok();
  }));
  return toggled;
}

}  // namespace dagamora::cloud
