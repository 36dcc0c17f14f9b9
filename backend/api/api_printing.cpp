// The page's print methods: the printouts as the settings say (see
// SettingsPrinter); the shift slips obey the "print session slip" setting.
#include "backend/api/api.h"
#include "backend/services/settings_printer.h"

namespace dagamora {
namespace {

SettingsPrinter Printer(const ApiServices& services) {
  return SettingsPrinter(*services.print_service, *services.setting_service);
}

}  // namespace

Status API::PrintReceiptThermal(OrderRequest request) {
  return Printer(services_).Receipt(OrderFromRequest(request));
}

Status API::PrintSessionOpenReceipt(SessionOpenPrintRequest request) {
  return Printer(services_).SessionOpenSlip(request, SettingsPrinter::SlipSwitch::kObeyed);
}

Status API::PrintSessionCloseReceipt(SessionClosePrintRequest request) {
  return Printer(services_).SessionCloseSlip(request, SettingsPrinter::SlipSwitch::kObeyed);
}

Result<std::vector<std::string>> API::ListPrinters() {
  return services_.print_service->ListPrinters();
}

Status API::TestPrint(std::string printer_name) {
  return Printer(services_).TestPrint(printer_name);
}

Status API::KickDrawer() { return Printer(services_).KickDrawer(); }

}  // namespace dagamora
