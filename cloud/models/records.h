// The cloud service's stored records, as plain structs.
//
// Money is Money: whole hundredths of a rupiah (Rp 3.500 is 350000), exact in
// both engines; the HTTP layer converts at the edge. Quantities and stock are
// whole units. Times are seconds since the epoch (UTC); answers format them
// in the store's own offset (local_time.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dagamora::cloud {

using Money = int64_t;
inline constexpr Money kHundredths = 100;

struct Tenant {
  int64_t id = 0;
  std::string name, slug, address, phone, receipt_text;
  std::string time_zone = "Asia/Jakarta";
  bool active = true;
  bool setup_done = false;
  int64_t created_at = 0;
};

inline constexpr const char* kRoleAdmin = "admin";
inline constexpr const char* kRoleCashier = "kasir";
inline constexpr const char* kRoleSuperadmin = "superadmin";

struct User {
  int64_t id = 0;
  int64_t tenant_id = 0;
  std::string username, role;
  std::string password_hash;  // never answered
  int64_t created_at = 0;
};

// One store's settings. The store's name, address, phone and receipt text
// live on the tenant record and are copied in when answered.
struct Settings {
  std::string store_name, store_address, store_phone;
  int64_t tax_rate_hundredths = 0;  // 11.5 % is 1150
  std::string tax_type = "exclusive";
  std::string receipt_text;
  std::string printer_name;
  int64_t refresh_interval_sec = 30;
  bool print_session_slip = true;
  bool cash_drawer_enabled = true;
  std::string bridge_token;
  int64_t bridge_port = 12348;
  std::string allowed_origins = "*";
  std::string receipt_logo;
  int64_t decimal_digits = 0;
};

struct Product {
  int64_t id = 0;
  std::string barcode, name;
  Money cost_price = 0, selling_price = 0;
  int64_t shelf_stock = 0, warehouse_stock = 0;
  int64_t created_at = 0, updated_at = 0;
};

struct OrderItem {
  int64_t product_id = 0;
  std::string product_name;
  int64_t quantity = 0;
  Money price = 0, discount = 0, total = 0;
};

inline constexpr const char* kPaymentCash = "Cash";

struct Order {
  int64_t id = 0;
  int64_t user_id = 0;
  std::string username;
  std::optional<int64_t> session_id;
  Money total_amount = 0, tax_amount = 0, discount = 0, final_amount = 0;
  std::string payment_method;
  Money amount_paid = 0, change_amount = 0;
  std::string status = "Paid";
  int64_t created_at = 0;   // the time of sale
  int64_t received_at = 0;  // when the service stored it; later for a sale sent late
  std::vector<OrderItem> items;
};

struct CashierSession {
  int64_t id = 0;
  int64_t user_id = 0;
  std::string username;
  std::string status;  // "OPEN" or "CLOSED"
  int64_t start_time = 0;
  std::optional<int64_t> end_time;
  Money start_amount = 0;
  std::string start_denoms;
  Money cash_sales = 0;
  std::optional<Money> end_amount_calculated, end_amount_physical, difference;
  std::optional<std::string> end_denoms;
  // Cash in the drawer now: the start plus the cash sales.
  Money cashier_balance() const { return start_amount + cash_sales; }
};

// One line of a ledger (the drawer's or the vault's). `amount` is signed:
// above 0 money in, below 0 money out.
struct LedgerEntry {
  int64_t id = 0;
  std::string type, description;
  Money amount = 0, balance_after = 0;
  int64_t user_id = 0;  // the cashier (drawer) or the author (vault)
  std::string username;
  std::optional<int64_t> session_id, order_id;
  int64_t created_at = 0;
};

struct StockMutation {
  int64_t id = 0;
  int64_t product_id = 0;
  std::string product_name;
  std::string type, from_location, to_location;
  int64_t quantity = 0;  // always above 0; the places give the direction
  std::string reference;
  int64_t user_id = 0;
  std::string username;
  int64_t created_at = 0;
};

}  // namespace dagamora::cloud
