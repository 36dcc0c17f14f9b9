#include "app.h"

#include <memory>

#include "backend/api/api.h"
#include "backend/api/method_registry.h"
#include "backend/common/log.h"
#include "backend/database/init_db.h"
#include "backend/platform/http/client.h"
#include "backend/platform/shell/shell.h"
#include "backend/platform/spooler/system_spooler.h"
#include "backend/repository/cashier_repository.h"
#include "backend/repository/category_repository.h"
#include "backend/repository/order_repository.h"
#include "backend/repository/outbox_repository.h"
#include "backend/repository/product_repository.h"
#include "backend/repository/session_repository.h"
#include "backend/repository/setting_repository.h"
#include "backend/repository/user_repository.h"
#include "backend/repository/vault_repository.h"
#include "backend/services/bridge_service.h"
#include "backend/services/order_service.h"
#include "backend/services/outbox_delivery.h"
#include "backend/services/outbox_service.h"
#include "backend/services/print_service.h"
#include "backend/services/product_service.h"
#include "backend/services/session_service.h"
#include "backend/services/setting_service.h"
#include "backend/services/user_service.h"
#include "backend/services/vault_service.h"

namespace dagamora {

Result<std::string> App::Greet(std::string name) { return "Hello " + name + ", It's show time!"; }

void App::Register(MethodRegistry& registry) { registry.Bind("main.App.Greet", this, &App::Greet); }

int RunApplication() {
  // 1. The database, in the folder the program was started in.
  const std::string working_dir = ".";
  Result<std::shared_ptr<Database>> db = InitDB(working_dir);
  if (!db.ok()) {
    LogLine(db.status().message());
    return 1;
  }

  // 2-3. Repositories and services: built once, shared by every thread until exit.
  static UserRepository user_repository(*db);
  static ProductRepository product_repository(*db);
  static CategoryRepository category_repository(*db);
  static OrderRepository order_repository(*db);
  static SettingRepository setting_repository(*db);
  static VaultRepository vault_repository(*db);
  static SessionRepository session_repository(*db);
  static CashierRepository cashier_repository(*db);
  static OutboxRepository outbox_repository(*db);
  static UserService user_service(user_repository);
  // A database without accounts (the first start) gets its two first ones.
  user_service.CreateFirstAccounts(working_dir + "/" + kDatabaseFolder);
  static ProductService product_service(*db, product_repository, category_repository);
  // OrderService and SessionService share the one session and drawer repositories.
  static OrderService order_service(order_repository, session_repository, cashier_repository);
  static SettingService setting_service(setting_repository);
  static VaultService vault_service(vault_repository);
  static SessionService session_service(session_repository, vault_service, cashier_repository);
  // Printing keeps no state: one service over the system's spooler (CUPS).
  static PrintService print_service(SystemSpooler());
  // Sales the page could not hand to the cloud service wait here; the
  // sessions that deliver them live in memory only.
  static OutboxService outbox_service(outbox_repository);

  // 4. The print bridge for browsers on this PC. Its first settings read
  // creates the bridge token; it serves on threads of its own and Start()
  // returns at once, also when the port is taken (it then only logs). Built
  // after the services it calls, so at exit it stops (finishing requests in
  // flight) before they are destroyed.
  static BridgeService bridge_service(print_service, setting_service);
  bridge_service.Start();

  // 4b. Delivery of the queued sales, on a thread of its own. Sales left
  // pending by an earlier run go as soon as the page hands over a session.
  // Built after the outbox service, so at exit it stops (cutting short a
  // request in flight; that sale is sent again next time with the same
  // key) before the service goes.
  static http::BeastClient cloud_client;
  static OutboxDelivery outbox_delivery(outbox_service, cloud_client);
  outbox_delivery.Start();

  // 5-6. The two objects the page may call.
  ApiServices services;
  services.user_service = &user_service;
  services.setting_service = &setting_service;
  services.product_service = &product_service;
  services.order_service = &order_service;
  services.vault_service = &vault_service;
  services.session_service = &session_service;
  services.print_service = &print_service;
  services.outbox_service = &outbox_service;
  // services.backup_service stays empty: this edition keeps no local backups.
  static API api(services);
  static App app;
  static MethodRegistry methods;
  app.Register(methods);
  api.Register(methods);

  // 7-8. The window; the process ends when it closes.
  WindowOptions options;
  options.title = "Dagamora Desktop";
  options.width = 1280;
  options.height = 800;
  options.start_maximised = true;
  options.background = {27, 38, 54, 255};
  options.on_startup = [](ShellContext* ctx) { api.Startup(ctx); };
  options.bound_names = methods.Names();
  options.dispatch = [](const std::string& name, const std::string& args_json) {
    return methods.Call(name, args_json);
  };
  Status run = RunShell(options);
  if (!run.ok()) {
    LogLine(run.message());
    return 1;
  }
  return 0;
}

}  // namespace dagamora
