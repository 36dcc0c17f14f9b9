// The print spooler as the printing services see it: the few operations a
// RAW receipt job needs, one interface with a backend per spooler (CUPS for
// the program, memory for tests).
//
// A job runs in this order on one handle:
//   Open → StartDocument → StartPage → Write... → EndPage → EndDocument → Close
// and whatever fails, the caller releases what it started in reverse order
// (page, then document, then printer). A backend may rely on that order.
//
// Errors are Status values whose text is the spooler's own reason (for CUPS,
// its error string, behind a sentence of our own when CUPS cannot be reached
// at all); callers wrap them into the cashier's message.
//
// Thread safety: a Spooler is used from many threads at once (bound calls and
// print-bridge requests); every backend must allow that. A PrinterHandle
// belongs to the one call that opened it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/common/status.h"

namespace dagamora {

// One opened printer. Destroying a handle releases whatever is still open,
// but the printing services always end and close explicitly, in order.
class PrinterHandle {
 public:
  virtual ~PrinterHandle() = default;

  // Starts a job named `document_name` whose data goes to the printer
  // unchanged (RAW). The name is the job's title in the spooler's queue.
  virtual Status StartDocument(const std::string& document_name) = 0;
  virtual Status StartPage() = 0;
  // Hands bytes to the started page. May be called more than once.
  virtual Status Write(std::string_view bytes) = 0;
  // Finishes the page. Some spoolers only confirm that they accepted the data
  // here (CUPS answers the document upload at this point), so an error after
  // a successful Write means the job was not accepted.
  virtual Status EndPage() = 0;
  // Ends the job. A job whose page was not finished successfully is
  // withdrawn rather than printed half-way.
  virtual void EndDocument() = 0;
  virtual void Close() = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;

  // Names of the installed (local and connected) printers, in the spooler's
  // own order. An empty list is not an error.
  virtual Result<std::vector<std::string>> EnumeratePrinters() = 0;
  // The default printer's name, or an error when none is set.
  virtual Result<std::string> DefaultPrinter() = 0;
  // Opens the printer named exactly `printer_name`.
  virtual Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printer_name) = 0;
};

}  // namespace dagamora
