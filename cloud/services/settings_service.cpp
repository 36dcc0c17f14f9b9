/*
 * Reads and writes a store's settings, which combine the settings row with four identity fields
 * stored on the tenant. Load reads both, falls back to defaults when the row is absent, and
 * overwrites the identity fields from the tenant; Get, Save and Setup all go through it. Save
 * parses the form fields with Apply, collects per-field messages, and writes nothing when any
 * field fails. A non-administrator's save can change only bridge_token. ParseHundredths turns a
 * decimal tax rate into a whole number of hundredths.
 */
#include "cloud/services/settings_service.h"

#include <charconv>

#include "cloud/repository/settings_repository.h"
#include "cloud/repository/tenant_repository.h"

namespace dagamora::cloud {
namespace {

// 100 percent expressed in hundredths (10000); the upper bound for the tax rate in both Apply and
// Setup.
constexpr int64_t kMaxTaxHundredths = 100 * 100;

// Accepts only a complete base-10 integer, with at most a leading minus sign. Values such as
// "12a", " 5", "+5", the empty string and anything outside int64 give nullopt.
std::optional<int64_t> ParseWhole(const std::string& text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<bool> ParseSwitch(const std::string& text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

// Applies the form fields over `s` and `t`, collecting what is wrong.
void Apply(const std::map<std::string, std::string>& fields, Settings& s, Tenant& t,
           FieldErrors& errors) {
  // An absent field yields nullptr, which is why absent fields keep their stored values.
  auto field = [&](const char* name) -> const std::string* {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  };
  auto text = [&](const char* name, std::string& target) {
    if (const std::string* v = field(name)) target = *v;
  };
  // An unparsable or out-of-range value leaves the target unchanged and adds `message`; for
  // example, bridge_port "0" or "70000" both fail.
  auto whole = [&](const char* name, int64_t& target, int64_t low, int64_t high,
                   const char* message) {
    if (const std::string* v = field(name)) {
      std::optional<int64_t> n = ParseWhole(*v);
      if (n && *n >= low && *n <= high)
        target = *n;
      else
        errors[name].push_back(message);
    }
  };
  auto flag = [&](const char* name, bool& target) {
    if (const std::string* v = field(name)) {
      if (std::optional<bool> b = ParseSwitch(*v))
        target = *b;
      else
        errors[name].push_back("Nilai harus 1 atau 0");
    }
  };
  // The name is checked only when the form sends it, so an empty name given in the form is an
  // error while an omitted one keeps the stored name.
  text("store_name", t.name);
  if (field("store_name") && t.name.empty())
    errors["store_name"].push_back("Nama toko wajib diisi");
  text("store_address", t.address);
  text("store_phone", t.phone);
  text("receipt_text", t.receipt_text);
  if (const std::string* v = field("tax_rate")) {
    // For example, "12,5" gives 1250 and is accepted, while "100.01" gives 10001 and exceeds
    // kMaxTaxHundredths.
    std::optional<int64_t> rate = ParseHundredths(*v);
    if (rate && *rate >= 0 && *rate <= kMaxTaxHundredths)
      s.tax_rate_hundredths = *rate;
    else
      errors["tax_rate"].push_back("Pajak harus angka 0 sampai 100");
  }
  if (const std::string* v = field("tax_type")) {
    if (*v == "exclusive" || *v == "inclusive")
      s.tax_type = *v;
    else
      errors["tax_type"].push_back("Sistem pajak harus exclusive atau inclusive");
  }
  text("printer_name", s.printer_name);
  whole("refresh_interval_sec", s.refresh_interval_sec, 0, 86400,
        "Interval refresh harus bilangan bulat 0 atau lebih");
  flag("print_session_slip", s.print_session_slip);
  flag("cash_drawer_enabled", s.cash_drawer_enabled);
  text("bridge_token", s.bridge_token);
  whole("bridge_port", s.bridge_port, 1, 65535, "Port harus 1 sampai 65535");
  text("allowed_origins", s.allowed_origins);
  text("receipt_logo", s.receipt_logo);
  whole("decimal_digits", s.decimal_digits, 0, 2, "Digit desimal harus 0, 1 atau 2");
}

// Keeps the settings' copies of the tenant's identity fields in step with the tenant after a load
// or an edit.
void CopyStoreFields(const Tenant& t, Settings& s) {
  s.store_name = t.name;
  s.store_address = t.address;
  s.store_phone = t.phone;
  s.receipt_text = t.receipt_text;
}

// Reads the settings; a store without a row gets the defaults, stored when
// `tx` is a write transaction.
Result<Settings> Load(Transaction& tx, int64_t tenant_id, int64_t now, Tenant* tenant_out,
                      bool* missing = nullptr) {
  Result<Tenant> tenant = tenant_repository::Get(tx, tenant_id);
  if (!tenant.ok()) return tenant.status();
  Result<std::optional<Settings>> stored = settings_repository::Get(tx, tenant_id);
  if (!stored.ok()) return stored.status();
  Settings settings;
  // When `missing` is given, an absent row is only reported, so the caller can use a read
  // transaction. Without it, the default row is inserted through `tx`. In both cases the defaults
  // come from a default-constructed Settings.
  if (*stored) {
    settings = **stored;
  } else if (missing) {
    *missing = true;
  } else {
    RETURN_IF_ERROR(settings_repository::InsertDefault(tx, tenant_id, now));
  }
  CopyStoreFields(*tenant, settings);
  if (tenant_out) *tenant_out = *tenant;
  return settings;
}

}  // namespace

// Splits at the first '.' or ','. The fraction is padded to two digits, so "11.5" reads as 11 and
// 50, giving 1150, and "11." gives 1100. An empty whole part, a minus sign in either part, or a
// second separator makes it nullopt. Whole parts above 1000000000 are refused before the
// multiplication by 100.
std::optional<int64_t> ParseHundredths(const std::string& text) {
  std::string digits = text;
  size_t point = digits.find_first_of(".,");
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  if (fraction.size() > 2) return std::nullopt;
  fraction.resize(2, '0');
  std::optional<int64_t> w = ParseWhole(whole);
  std::optional<int64_t> f = ParseWhole(fraction);
  if (!w || !f || *w < 0 || *w > 1'000'000'000 || *f < 0) return std::nullopt;
  return *w * 100 + *f;
}

SettingsService::SettingsService(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

Result<std::optional<Settings>> SettingsService::Get(const AuthContext& ctx) {
  // Tenant id 0 is the platform account; it gets nullopt before any role check.
  if (ctx.tenant_id == 0) return std::optional<Settings>();
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  std::optional<Settings> settings;
  bool missing = false;
  RETURN_IF_ERROR(RunInTransaction(db_, TxMode::kRead, [&](Transaction& tx) -> Status {
    missing = false;
    Result<Settings> loaded = Load(tx, ctx.tenant_id, clock_(), nullptr, &missing);
    if (!loaded.ok()) return loaded.status();
    settings = *loaded;
    return Status::Ok();
  }));
  // The default row is inserted in a separate write transaction after the read. The settings
  // returned are the defaults that Load built, together with the tenant's identity fields.
  if (missing) {
    RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) {
      return settings_repository::InsertDefault(tx, ctx.tenant_id, clock_());
    }));
  }
  return settings;
}

Result<Settings> SettingsService::Save(const AuthContext& ctx,
                                       const std::map<std::string, std::string>& fields,
                                       FieldErrors* errors) {
  RETURN_IF_ERROR(RequireStoreUser(ctx));
  Settings saved;
  RETURN_IF_ERROR(RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    Tenant tenant;
    Result<Settings> loaded = Load(tx, ctx.tenant_id, now, &tenant);
    if (!loaded.ok()) return loaded.status();
    saved = *loaded;
    // For a non-administrator, an absent bridge_token means nothing is written and the loaded
    // settings are returned. A present one updates only that column, and the other fields are left
    // alone.
    if (!ctx.is_admin()) {
      auto token = fields.find("bridge_token");
      if (token == fields.end()) return Status::Ok();
      saved.bridge_token = token->second;
      return settings_repository::UpdateBridgeToken(tx, ctx.tenant_id, saved.bridge_token, now);
    }
    // Fields are applied to the loaded copies first. With any error nothing is written, and the
    // messages go to `errors` when the caller passed it.
    FieldErrors found;
    Apply(fields, saved, tenant, found);
    if (!found.empty()) {
      if (errors) *errors = std::move(found);
      return Status::Error(StatusCode::kInvalid, "Data pengaturan tidak valid");
    }
    // Apply wrote the identity fields only into `tenant`, so they are copied back for the returned
    // settings to show them.
    CopyStoreFields(tenant, saved);
    RETURN_IF_ERROR(tenant_repository::UpdateProfile(tx, ctx.tenant_id, tenant.name, tenant.address,
                                                     tenant.phone, tenant.receipt_text));
    return settings_repository::Update(tx, ctx.tenant_id, saved, now);
  }));
  return saved;
}

// Input is validated before the transaction. Load runs for its effects: it fails for an unknown
// tenant and inserts the default settings row if there is none, so UpdateTaxRate has a row to
// change. The tenant's receipt text is written back unchanged.
Status SettingsService::Setup(const AuthContext& ctx, const StoreSetup& setup) {
  RETURN_IF_ERROR(RequireAdmin(ctx));
  if (setup.store_name.empty()) return Status::Error(StatusCode::kInvalid, "Nama toko wajib diisi");
  if (setup.tax_rate_hundredths < 0 || setup.tax_rate_hundredths > kMaxTaxHundredths) {
    return Status::Error(StatusCode::kInvalid, "Pajak harus angka 0 sampai 100");
  }
  return RunInTransaction(db_, [&](Transaction& tx) -> Status {
    int64_t now = clock_();
    Tenant tenant;
    Result<Settings> loaded = Load(tx, ctx.tenant_id, now, &tenant);
    if (!loaded.ok()) return loaded.status();
    RETURN_IF_ERROR(tenant_repository::UpdateProfile(tx, ctx.tenant_id, setup.store_name,
                                                     setup.store_address, setup.store_phone,
                                                     tenant.receipt_text));
    RETURN_IF_ERROR(
        settings_repository::UpdateTaxRate(tx, ctx.tenant_id, setup.tax_rate_hundredths, now));
    // The setup is marked done only after the profile and tax rate have been written without
    // error.
    return tenant_repository::MarkSetupDone(tx, ctx.tenant_id);
  });
}

}  // namespace dagamora::cloud
