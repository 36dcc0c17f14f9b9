// Every service of the cloud, built once over one database and one clock,
// for the HTTP layer to hold. The services keep no state of their own
// between calls, so several instances of the program may share a database.
#pragma once

#include "cloud/services/account_service.h"
#include "cloud/services/content_service.h"
#include "cloud/services/import_service.h"
#include "cloud/services/order_service.h"
#include "cloud/services/platform_service.h"
#include "cloud/services/product_service.h"
#include "cloud/services/report_service.h"
#include "cloud/services/session_service.h"
#include "cloud/services/settings_service.h"
#include "cloud/services/stats_service.h"
#include "cloud/services/user_service.h"
#include "cloud/services/vault_service.h"

namespace dagamora::cloud {

struct Services {
  explicit Services(Database& db, Clock clock = SystemClock())
      : accounts(db, clock),
        users(db, clock),
        settings(db, clock),
        products(db, clock),
        imports(db, clock),
        orders(db, clock),
        sessions(db, clock),
        vault(db, clock),
        stats(db, clock),
        reports(db),
        platform(db, accounts),
        content(db, clock) {}

  AccountService accounts;
  UserService users;
  SettingsService settings;
  ProductService products;
  ImportService imports;
  OrderService orders;
  SessionService sessions;
  VaultService vault;
  StatsService stats;
  ReportService reports;
  PlatformService platform;
  ContentService content;
};

}  // namespace dagamora::cloud
