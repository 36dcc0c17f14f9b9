#include "backend/services/printer_resolution.h"

#include <array>
#include <vector>

#include "backend/common/unicode_text.h"

namespace dagamora {
namespace {

// Words found in the names of receipt printers and their drivers.
constexpr std::array<std::string_view, 18> kThermalKeywords = {
    "thermal", "pos-",    "pos58", "pos80",  "receipt", "printer", "epson",  "xprinter", "gprinter",
    "bixolon", "citizen", "star",  "rongta", "zjiang",  "beiyang", "winpal", "58mm",     "80mm",
};

bool LooksThermal(const std::string& name) {
  std::string lower = ToLowerText(name);
  for (std::string_view keyword : kThermalKeywords) {
    if (lower.find(keyword) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Result<std::string> AutoDetectThermalPrinter(Spooler& spooler) {
  Result<std::vector<std::string>> printers = spooler.EnumeratePrinters();
  if (!printers.ok()) return printers.status();
  if (printers->empty()) return Status::Error("tidak ada printer terpasang di Windows");

  for (const std::string& name : *printers) {
    if (LooksThermal(name)) return name;
  }
  Result<std::string> default_printer = spooler.DefaultPrinter();
  if (default_printer.ok() && !default_printer->empty()) return *default_printer;
  if (printers->size() == 1) return printers->front();

  std::string installed;
  for (const std::string& name : *printers) {
    if (!installed.empty()) installed += ", ";
    installed += name;
  }
  return Status::Error("printer thermal tidak ditemukan. Terpasang: " + installed);
}

Result<std::unique_ptr<PrinterHandle>> OpenPrinterByName(Spooler& spooler,
                                                         const std::string& printer_name,
                                                         std::string_view hint) {
  std::string wanted = TrimSpace(printer_name);
  if (wanted.empty()) {
    Result<std::string> detected = AutoDetectThermalPrinter(spooler);
    if (!detected.ok()) return detected.status();
    wanted = TrimSpace(*detected);
  }

  Result<std::unique_ptr<PrinterHandle>> opened = spooler.Open(wanted);
  if (opened.ok()) return opened;
  Status last_error = opened.status();

  // A stored name may differ from the installed one in case or blanks only.
  Result<std::vector<std::string>> printers = spooler.EnumeratePrinters();
  if (printers.ok()) {
    for (const std::string& name : *printers) {
      if (!EqualFold(TrimSpace(name), wanted)) continue;
      Result<std::unique_ptr<PrinterHandle>> retry = spooler.Open(name);
      if (retry.ok()) return retry;
      last_error = retry.status();
    }
  }
  return Status::Error("gagal membuka printer '" + wanted + "': " + last_error.message() +
                       std::string(hint));
}

}  // namespace dagamora
