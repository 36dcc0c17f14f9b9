#include "backend/services/print_service.h"

#include "backend/common/unicode_text.h"
#include "backend/services/escpos.h"
#include "backend/services/printer_resolution.h"
#include "backend/services/raw_job.h"
#include "backend/services/sale_receipt.h"
#include "backend/services/shift_slips.h"
#include "backend/services/test_slip.h"

namespace dagamora {
namespace {

constexpr std::string_view kOnlineHint = " (Pastikan printer ONLINE)";

}  // namespace

Status PrintService::PrintOn(const std::string& printer_name, std::string_view open_hint,
                             const std::string& document_name,
                             const std::function<std::string(const std::tm&)>& compose) const {
  Result<std::unique_ptr<PrinterHandle>> printer =
      OpenPrinterByName(spooler_, printer_name, open_hint);
  if (!printer.ok()) return printer.status();
  std::string bytes = compose(clock_());
  return RunRawJob(std::move(*printer), document_name, bytes, StartErrors::kWrapped);
}

Status PrintService::PrintReceiptThermalWithPrinter(const Order& order,
                                                    const std::string& printer_name,
                                                    const PrintHeader& header,
                                                    const std::string& receipt_text) const {
  return PrintOn(printer_name, kOnlineHint, "Receipt", [&](const std::tm& now) {
    return ComposeSaleReceipt(order, header, receipt_text, now);
  });
}

Status PrintService::PrintReceiptThermal(const Order& order, const PrintHeader& header,
                                         const std::string& receipt_text) const {
  return PrintReceiptThermalWithPrinter(order, "", header, receipt_text);
}

Status PrintService::PrintSessionOpenReceipt(const SessionOpenPrintRequest& request,
                                             const PrintHeader& header,
                                             const std::string& printer_name) const {
  return PrintOn(printer_name, "", "SessionOpen",
                 [&](const std::tm& now) { return ComposeSessionOpenSlip(request, header, now); });
}

Status PrintService::PrintSessionCloseReceipt(const SessionClosePrintRequest& request,
                                              const PrintHeader& header,
                                              const std::string& printer_name) const {
  return PrintOn(printer_name, "", "SessionClose",
                 [&](const std::tm& now) { return ComposeSessionCloseSlip(request, header, now); });
}

Result<std::vector<std::string>> PrintService::ListPrinters() const {
  return spooler_.EnumeratePrinters();
}

Status PrintService::TestPrint(const PrintHeader& header, const std::string& printer_name) const {
  return PrintOn(printer_name, "", "TestPrint",
                 [&](const std::tm& now) { return ComposeTestSlip(header, now); });
}

Status PrintService::KickDrawer(const std::string& printer_name) const {
  std::string name = printer_name;
  if (TrimSpace(printer_name).empty()) {
    Result<std::string> detected = AutoDetectThermalPrinter(spooler_);
    if (!detected.ok()) return detected.status();
    name = *detected;
  }
  Result<std::unique_ptr<PrinterHandle>> printer = spooler_.Open(name);
  if (!printer.ok()) return printer.status().Wrap("gagal membuka printer untuk kick drawer: ");
  return RunRawJob(std::move(*printer), "KickDrawer", escpos::kDrawerPulse,
                   StartErrors::kUnwrapped);
}

}  // namespace dagamora
