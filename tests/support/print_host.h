// The host as the page's print methods see it: a real settings row in a
// fresh database, a spooler backend of the test's choice, a PrintService
// with a fixed clock, and the API bound to a method registry.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "backend/api/api.h"
#include "backend/services/print_service.h"
#include "tests/support/first_start.h"
#include "tests/support/fixed_time.h"
#include "tests/support/page_call.h"
#include "tests/support/temp_dir.h"

namespace dagamora::testing {

template <class SpoolerT>
struct PrintHost {
  PrintHost() {
    ApiServices services;
    services.setting_service = &setting_service;
    services.print_service = &print_service;
    api = std::make_unique<API>(services);
    api->Register(registry);
  }

  void StoreSettings(const std::function<void(Setting&)>& change) {
    Setting s = *setting_service.GetSettings();
    change(s);
    ASSERT_TRUE(setting_service.UpdateSettings(s).ok());
  }
  void LoseSettings() { ASSERT_TRUE(db->Exec(nullptr, "DELETE FROM settings").ok()); }

  // The page's view of a call: the resolved JSON text or the rejection text.
  std::string Call(const std::string& method, const std::string& args) {
    return PageCall(registry, "api.API." + method, args);
  }

  TempDir dir;
  std::shared_ptr<Database> db = *testing::FirstStart(dir.path());
  SettingRepository settings{db};
  SettingService setting_service{settings};
  SpoolerT spooler;
  PrintService print_service{spooler, FixedPrintTime};
  std::unique_ptr<API> api;
  MethodRegistry registry;
};

}  // namespace dagamora::testing
