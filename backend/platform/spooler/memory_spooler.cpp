#include "backend/platform/spooler/memory_spooler.h"

#include <algorithm>

namespace dagamora {

class MemorySpooler::Handle : public PrinterHandle {
 public:
  Handle(MemorySpooler* spooler, std::string printer)
      : spooler_(spooler), printer_(std::move(printer)) {}

  Status StartDocument(const std::string& document_name) override {
    RETURN_IF_ERROR(
        spooler_->Step(SpoolStep::kStartDocument, "StartDocument(" + document_name + ")"));
    std::lock_guard<std::mutex> lock(spooler_->mu_);
    job_ = spooler_->jobs_.size();
    spooler_->jobs_.push_back(Job{printer_, document_name, "", false, false});
    return Status::Ok();
  }

  Status StartPage() override { return spooler_->Step(SpoolStep::kStartPage, "StartPage"); }

  Status Write(std::string_view bytes) override {
    RETURN_IF_ERROR(
        spooler_->Step(SpoolStep::kWrite, "Write(" + std::to_string(bytes.size()) + ")"));
    std::lock_guard<std::mutex> lock(spooler_->mu_);
    if (job_) spooler_->jobs_[*job_].bytes.append(bytes);
    return Status::Ok();
  }

  Status EndPage() override {
    RETURN_IF_ERROR(spooler_->Step(SpoolStep::kEndPage, "EndPage"));
    std::lock_guard<std::mutex> lock(spooler_->mu_);
    if (job_) spooler_->jobs_[*job_].page_ended = true;
    return Status::Ok();
  }

  void EndDocument() override {
    std::lock_guard<std::mutex> lock(spooler_->mu_);
    spooler_->calls_.push_back("EndDocument");
    if (job_) spooler_->jobs_[*job_].ended = true;
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(spooler_->mu_);
    spooler_->calls_.push_back("Close");
  }

 private:
  MemorySpooler* spooler_;
  std::string printer_;
  std::optional<size_t> job_;
};

void MemorySpooler::SetPrinters(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mu_);
  printers_ = std::move(names);
}

void MemorySpooler::SetDefaultPrinter(std::optional<std::string> name) {
  std::lock_guard<std::mutex> lock(mu_);
  default_printer_ = std::move(name);
}

void MemorySpooler::FailAt(SpoolStep step, std::string message) {
  std::lock_guard<std::mutex> lock(mu_);
  failures_[step] = std::move(message);
}

void MemorySpooler::FailOpen(const std::string& printer_name, std::string message) {
  std::lock_guard<std::mutex> lock(mu_);
  open_failures_[printer_name] = std::move(message);
}

std::vector<std::string> MemorySpooler::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

std::vector<MemorySpooler::Job> MemorySpooler::Jobs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return jobs_;
}

Status MemorySpooler::Step(SpoolStep step, const std::string& call) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back(call);
  auto it = failures_.find(step);
  return it == failures_.end() ? Status::Ok() : Status::Error(it->second);
}

Result<std::vector<std::string>> MemorySpooler::EnumeratePrinters() {
  RETURN_IF_ERROR(Step(SpoolStep::kEnumerate, "EnumeratePrinters"));
  std::lock_guard<std::mutex> lock(mu_);
  return printers_;
}

Result<std::string> MemorySpooler::DefaultPrinter() {
  RETURN_IF_ERROR(Step(SpoolStep::kDefault, "DefaultPrinter"));
  std::lock_guard<std::mutex> lock(mu_);
  if (!default_printer_) return Status::Error("no default printer");
  return *default_printer_;
}

Result<std::unique_ptr<PrinterHandle>> MemorySpooler::Open(const std::string& printer_name) {
  RETURN_IF_ERROR(Step(SpoolStep::kOpen, "Open(" + printer_name + ")"));
  std::lock_guard<std::mutex> lock(mu_);
  auto failure = open_failures_.find(printer_name);
  if (failure != open_failures_.end()) return Status::Error(failure->second);
  if (std::find(printers_.begin(), printers_.end(), printer_name) == printers_.end()) {
    return Status::Error("The printer name is invalid.");
  }
  return std::unique_ptr<PrinterHandle>(std::make_unique<Handle>(this, printer_name));
}

}  // namespace dagamora
