#include "backend/services/print_settings.h"

namespace dagamora {

PrintSettings PrintSettingsFrom(const Result<Setting>& settings) {
  PrintSettings out;
  if (!settings.ok()) return out;
  out.read = true;
  out.header = {settings->store_name, settings->store_address, settings->store_phone};
  out.printer_name = settings->printer_name;
  out.receipt_text = settings->receipt_text;
  out.print_session_slip = settings->print_session_slip;
  return out;
}

}  // namespace dagamora
