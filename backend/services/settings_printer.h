// SettingsPrinter: the printouts as the settings say. Each call reads the
// settings anew, so a printer or header changed in the settings screen
// applies to the next printout; when they cannot be read the printout still
// goes out with empty values (see PrintSettingsFrom). The bound print
// methods and the print bridge both print through it.
//
// Holds only references; safe from any thread, as both services are. Errors
// are PrintService's, unchanged.
#pragma once

#include <string>

#include "backend/common/status.h"
#include "backend/models/order.h"
#include "backend/models/print_request.h"
#include "backend/services/print_service.h"
#include "backend/services/setting_service.h"

namespace dagamora {

class SettingsPrinter {
 public:
  // Whether a shift slip obeys the "print session slip" setting. The bound
  // methods do; the bridge prints a slip whenever a page asks for one.
  enum class SlipSwitch { kObeyed, kIgnored };

  // Both services must outlive this object.
  SettingsPrinter(PrintService& print, SettingService& settings)
      : print_(print), settings_(settings) {}

  // The sale receipt with the settings' header and footer.
  Status Receipt(const Order& order) const;
  // The shift slips; with kObeyed and the setting read and off, nothing is
  // printed and the call succeeds.
  Status SessionOpenSlip(const SessionOpenPrintRequest& request, SlipSwitch slip_switch) const;
  Status SessionCloseSlip(const SessionClosePrintRequest& request, SlipSwitch slip_switch) const;
  // The test slip, naming only the store, on `printer_name` (empty: the
  // printer of the settings).
  Status TestPrint(const std::string& printer_name) const;
  // The drawer pulse on the printer of the settings.
  Status KickDrawer() const;

 private:
  PrintService& print_;
  SettingService& settings_;
};

}  // namespace dagamora
