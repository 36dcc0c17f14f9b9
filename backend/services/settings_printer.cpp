#include "backend/services/settings_printer.h"

#include "backend/services/print_settings.h"

namespace dagamora {
namespace {

bool SlipSwitchedOff(const PrintSettings& s, SettingsPrinter::SlipSwitch slip_switch) {
  return slip_switch == SettingsPrinter::SlipSwitch::kObeyed && s.read && !s.print_session_slip;
}

}  // namespace

Status SettingsPrinter::Receipt(const Order& order) const {
  PrintSettings s = PrintSettingsFrom(settings_.GetSettings());
  return print_.PrintReceiptThermalWithPrinter(order, s.printer_name, s.header, s.receipt_text);
}

Status SettingsPrinter::SessionOpenSlip(const SessionOpenPrintRequest& request,
                                        SlipSwitch slip_switch) const {
  PrintSettings s = PrintSettingsFrom(settings_.GetSettings());
  if (SlipSwitchedOff(s, slip_switch)) return Status::Ok();
  return print_.PrintSessionOpenReceipt(request, s.header, s.printer_name);
}

Status SettingsPrinter::SessionCloseSlip(const SessionClosePrintRequest& request,
                                         SlipSwitch slip_switch) const {
  PrintSettings s = PrintSettingsFrom(settings_.GetSettings());
  if (SlipSwitchedOff(s, slip_switch)) return Status::Ok();
  return print_.PrintSessionCloseReceipt(request, s.header, s.printer_name);
}

Status SettingsPrinter::TestPrint(const std::string& printer_name) const {
  PrintSettings s = PrintSettingsFrom(settings_.GetSettings());
  PrintHeader header{s.header.store_name, "", ""};
  return print_.TestPrint(header, printer_name.empty() ? s.printer_name : printer_name);
}

Status SettingsPrinter::KickDrawer() const {
  PrintSettings s = PrintSettingsFrom(settings_.GetSettings());
  return print_.KickDrawer(s.printer_name);
}

}  // namespace dagamora
