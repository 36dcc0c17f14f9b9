// The spooler of the program on Debian: CUPS through libcups.
//
// Printers are CUPS destinations of the server libcups is configured for
// (client.conf, or CUPS_SERVER in the environment), in CUPS's own order; the
// default is CUPS's default destination. A job is an IPP Create-Job whose
// title is the document name, followed by one Send-Document in the raw format
// (application/vnd.cups-raw), so the queue passes the bytes to the printer
// untouched. Errors carry CUPS's own text; when the scheduler cannot be
// reached at all (cupsd stopped, CUPS_SERVER wrong), that text follows
// kCupsUnreachablePrefix.
//
// Thread safety: safe to use from several threads; libcups keeps its last
// error per thread, and every handle owns its own server connection.
#pragma once

#include "backend/platform/spooler/spooler.h"

namespace dagamora {

inline constexpr const char* kCupsUnreachablePrefix =
    "layanan printer (CUPS) tidak dapat dihubungi: ";

class CupsSpooler : public Spooler {
 public:
  Result<std::vector<std::string>> EnumeratePrinters() override;
  Result<std::string> DefaultPrinter() override;
  Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printer_name) override;
};

}  // namespace dagamora
