// API: the methods the page calls inside the desktop window.
//
// A thin layer: each method passes straight to a service. Register() binds
// them under "api.API.<Method>"; adding a method is one line there plus the
// method itself. Every method may run on several threads at once; the object
// holds only references set at start and the shell context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/api/method_registry.h"
#include "backend/models/order.h"
#include "backend/models/outbox.h"
#include "backend/models/print_request.h"
#include "backend/models/sales_report.h"
#include "backend/models/session.h"
#include "backend/models/setting.h"
#include "backend/models/user.h"
#include "backend/models/vault.h"
#include "backend/services/backup_service.h"
#include "backend/services/order_service.h"
#include "backend/services/outbox_service.h"
#include "backend/services/print_service.h"
#include "backend/services/product_service.h"
#include "backend/services/session_service.h"
#include "backend/services/setting_service.h"
#include "backend/services/user_service.h"
#include "backend/services/vault_service.h"

namespace dagamora {

class ShellContext;

// The page event that follows a spreadsheet import: its data is the
// percentage read so far (0 to 100).
inline constexpr const char* kImportProgressEvent = "import-progress";

// The services the API reaches, built once at start.
struct ApiServices {
  UserService* user_service = nullptr;
  SettingService* setting_service = nullptr;
  OrderService* order_service = nullptr;
  VaultService* vault_service = nullptr;
  SessionService* session_service = nullptr;
  BackupService* backup_service = nullptr;  // none in this edition: local backup is off
  PrintService* print_service = nullptr;
  ProductService* product_service = nullptr;
  OutboxService* outbox_service = nullptr;
};

class API {
 public:
  explicit API(const ApiServices& services) : services_(services) {}

  void Register(MethodRegistry& registry);

  // Stores the shell's context (the start-up hook calls this).
  void Startup(ShellContext* ctx) { ctx_ = ctx; }

  // Users and sign-in.
  Result<User> Login(std::string username, std::string password);
  Result<std::vector<User>> GetUsers();
  Status CreateUser(User user);
  Status UpdateUser(User user);
  Status DeleteUser(int64_t id);
  Status ChangePassword(int64_t user_id, std::string old_password, std::string new_password);

  // Settings.
  Result<Setting> GetSettings();
  Status UpdateSettings(Setting setting);

  // Backup: "backup lokal nonaktif untuk mode online" while no backup service is held.
  Status PerformBackup();

  // Sales and their reports (bodies in api_store.cpp).
  Status CreateOrder(OrderRequest request);
  Result<double> GetDailySales();
  Result<double> GetDailyCashSales();
  // {"cash": n, "non_cash": m}: today's payments by kind.
  Result<Json> GetDailyPaymentCounts();
  Result<double> GetMonthlySales();
  Result<std::vector<DetailedOrder>> GetDetailedSales();

  // Vault.
  Result<Vault> GetVault();
  Result<std::vector<VaultTransaction>> GetVaultTransactions();
  Status AddCapital(double amount, int64_t user_id, std::string description);

  // Cashier shifts and the drawer ledger.
  Result<std::optional<CashierSession>> GetOpenSession(int64_t user_id);  // null: none open
  Result<CashierSession> OpenSession(int64_t user_id, double amount, std::string denoms);
  Result<CashierSession> CloseSession(int64_t user_id, double counted, std::string denoms);
  Result<std::vector<CashierSession>> GetAllSessions();
  // The page passes three arguments; only the shift id counts.
  Result<double> GetSessionSales(int64_t session_id, int64_t unused, std::string unused_text);
  Result<std::vector<CashierTransaction>> GetCashierTransactions();
  Result<double> GetCashierBalance(int64_t user_id);

  // Printing (api_printing.cpp): each reads the settings anew.
  Status PrintReceiptThermal(OrderRequest request);
  Status PrintSessionOpenReceipt(SessionOpenPrintRequest request);
  Status PrintSessionCloseReceipt(SessionClosePrintRequest request);
  Result<std::vector<std::string>> ListPrinters();
  Status TestPrint(std::string printer_name);
  Status KickDrawer();

  // The sales outbox: sales kept on this PC while the cloud service cannot
  // be reached, and the cloud sessions that deliver them (api_outbox.cpp).
  Status SetCloudSession(std::string base_url, std::string token, int64_t user_id);
  Status QueueOutboxOrder(OutboxEntry entry);
  // {pending, refused, entries: [...]}, entries oldest first, [] when none.
  Result<Json> GetOutboxStatus();
  Status RetryOutboxOrder(std::string idempotency_key);
  Status DiscardOutboxOrder(std::string idempotency_key);

  // Catalogue, stock movements and imports (api_catalogue.cpp).
  Result<std::vector<Product>> GetProducts();
  Status CreateProduct(Product product);
  Status UpdateProduct(Product product);
  Status UpdateProductStock(Product product);
  Status DeleteProduct(int64_t id);
  Result<std::vector<Category>> GetCategories();
  Result<std::vector<StockMutation>> GetStockMutations();
  Status RecordStockMutation(StockMutation mutation);
  Status BulkImportProducts(std::vector<Product> products);
  // The file dialog, then the spreadsheet import; "CANCELLED" when the user
  // chooses nothing.
  Status ImportExcel();

 private:
  // The page-side Startup: a shell context cannot travel as JSON, so the
  // page can never replace the one the shell handed over.
  Status StartupFromPage(Json context);

  ApiServices services_;
  ShellContext* ctx_ = nullptr;
};

}  // namespace dagamora
