// What a printout takes from the settings, shared by the bound print methods
// and the print bridge.
#pragma once

#include <string>

#include "backend/common/status.h"
#include "backend/models/order.h"
#include "backend/models/print_request.h"
#include "backend/models/setting.h"

namespace dagamora {

struct PrintSettings {
  bool read = false;         // false: the settings could not be read
  PrintHeader header;        // store name, address, phone
  std::string printer_name;  // blank: auto-detect
  std::string receipt_text;  // blank: the default footer
  bool print_session_slip = true;
};

// The print values of `settings`. When they could not be read every value is
// empty, so a sale is still printed: on the auto-detected printer, with a
// blank store line and the default footer.
PrintSettings PrintSettingsFrom(const Result<Setting>& settings);

}  // namespace dagamora
