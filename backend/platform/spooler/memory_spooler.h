// A spooler held in memory: the printers and the default are whatever the
// test sets, every job is recorded with its name and bytes, every call is
// logged in order, and any step can be made to fail with a chosen text.
//
// Opening succeeds only for a name that is enumerated exactly as given (a
// real spooler knows its queues by name), unless a failure is injected.
//
// Thread safety: all members may be called from several threads at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/spooler/spooler.h"

namespace dagamora {

enum class SpoolStep {
  kEnumerate,
  kDefault,
  kOpen,
  kStartDocument,
  kStartPage,
  kWrite,
  kEndPage,
};

class MemorySpooler : public Spooler {
 public:
  struct Job {
    std::string printer;
    std::string document;
    std::string bytes;  // everything written, in order
    bool page_ended = false;
    bool ended = false;  // EndDocument was called
  };

  void SetPrinters(std::vector<std::string> names);
  // nullopt: no default printer is set (DefaultPrinter fails).
  void SetDefaultPrinter(std::optional<std::string> name);
  // Every later call of `step` fails with `message` (for kOpen: every name).
  void FailAt(SpoolStep step, std::string message);
  // Opening exactly `printer_name` fails with `message`.
  void FailOpen(const std::string& printer_name, std::string message);

  // The calls made so far, in order, such as "Open(POS-58)",
  // "StartDocument(Receipt)", "StartPage", "Write(5)", "EndPage",
  // "EndDocument", "Close". Failed calls are logged too.
  std::vector<std::string> Calls() const;
  std::vector<Job> Jobs() const;

  Result<std::vector<std::string>> EnumeratePrinters() override;
  Result<std::string> DefaultPrinter() override;
  Result<std::unique_ptr<PrinterHandle>> Open(const std::string& printer_name) override;

 private:
  class Handle;
  friend class Handle;

  // Logs `call` and returns the injected failure of `step`, if any.
  Status Step(SpoolStep step, const std::string& call);

  mutable std::mutex mu_;
  std::vector<std::string> printers_;
  std::optional<std::string> default_printer_;
  std::map<SpoolStep, std::string> failures_;
  std::map<std::string, std::string> open_failures_;
  std::vector<std::string> calls_;
  std::vector<Job> jobs_;
};

}  // namespace dagamora
