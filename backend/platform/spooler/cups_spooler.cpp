#include "backend/platform/spooler/cups_spooler.h"

#include <cups/cups.h>

#include <cstring>

namespace dagamora {
namespace {

// Upper bound for every exchange with the server: a receipt call must come
// back to the cashier with an error rather than hang on a stuck cupsd.
constexpr double kServerTimeoutSeconds = 30;
constexpr int kConnectTimeoutMs = 30000;

// The one place where CUPS failures become our Status. CUPS records the
// outcome of its last request per thread; a failed data transfer on `http`
// is only known by the connection's errno, which then explains it better.
// When libcups could not reach the scheduler at all its text is a bare
// system error ("Bad file descriptor"), which tells a cashier nothing; it is
// kept as the reason behind a sentence saying what is wrong.
Status CupsError(http_t* http = nullptr) {
  if (http != nullptr && httpError(http) != 0) return Status::Error(std::strerror(httpError(http)));
  const char* text = cupsLastErrorString();
  std::string reason = text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    return Status::Error(std::string(kCupsUnreachablePrefix) + reason);
  }
  return Status::Error(reason);
}

bool IppFailed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

// CUPS queue names are printable, without blanks, '/', '\\', '?', quotes or
// '#', and at most 127 bytes. A name outside that is refused before it can
// reach a request URI, where '/' or '#' would address something else.
bool IsQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == 0x7F || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' ||
        c == '#') {
      return false;
    }
  }
  return true;
}

class CupsPrinter : public PrinterHandle {
 public:
  CupsPrinter(http_t* http, std::string name) : http_(http), name_(std::move(name)) {}
  ~CupsPrinter() override {
    EndDocument();
    Close();
  }

  Status StartDocument(const std::string& document_name) override {
    document_ = document_name;
    job_id_ = cupsCreateJob(http_, name_.c_str(), document_name.c_str(), 0, nullptr);
    if (job_id_ == 0) return CupsError();
    return Status::Ok();
  }

  Status StartPage() override {
    if (job_id_ == 0) return Status::Error("dokumen belum dimulai");
    if (cupsStartDocument(http_, name_.c_str(), job_id_, document_.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      return CupsError();
    }
    sending_ = true;
    return Status::Ok();
  }

  Status Write(std::string_view bytes) override {
    if (!sending_) return Status::Error("halaman belum dimulai");
    if (!write_error_.ok()) return write_error_;
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      write_error_ = CupsError(http_);
    }
    return write_error_;
  }

  // Completes the Send-Document request; only CUPS's answer to it says that
  // the job was accepted. After a failed write the document is left
  // unfinished, so EndDocument withdraws it instead of printing a torn receipt.
  Status EndPage() override {
    if (!sending_) return Status::Error("halaman belum dimulai");
    sending_ = false;
    if (!write_error_.ok()) return write_error_;
    if (IppFailed(cupsFinishDocument(http_, name_.c_str()))) return CupsError();
    accepted_ = true;
    return Status::Ok();
  }

  void EndDocument() override {
    if (job_id_ != 0 && !accepted_) {
      // Our own connection may be stuck in the middle of an upload; cancel
      // through the thread's default connection instead.
      cupsCancelJob2(CUPS_HTTP_DEFAULT, name_.c_str(), job_id_, 0);
    }
    job_id_ = 0;
    sending_ = false;
  }

  void Close() override {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
  }

 private:
  http_t* http_;
  std::string name_;
  std::string document_;
  int job_id_ = 0;
  bool sending_ = false;   // a Send-Document request is open
  bool accepted_ = false;  // CUPS accepted the document
  Status write_error_;
};

}  // namespace

Result<std::vector<std::string>> CupsSpooler::EnumeratePrinters() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // A server without queues answers "not found"; that is an empty list.
  if (count == 0 && IppFailed(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    return CupsError();
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Instances (name/instance) are option sets of a queue, not printers.
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

Result<std::string> CupsSpooler::DefaultPrinter() {
  const char* name = cupsGetDefault2(CUPS_HTTP_DEFAULT);
  if (name != nullptr && *name != '\0') return std::string(name);
  if (IppFailed(cupsLastError())) return CupsError();
  return Status::Error("no default destination");
}

Result<std::unique_ptr<PrinterHandle>> CupsSpooler::Open(const std::string& printer_name) {
  if (!IsQueueName(printer_name)) return Status::Error("nama printer tidak valid");
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http == nullptr) return CupsError();
  httpSetTimeout(http, kServerTimeoutSeconds, nullptr, nullptr);
  cups_dest_t* dest = cupsGetNamedDest(http, printer_name.c_str(), nullptr);
  if (dest == nullptr) {
    Status error = CupsError();
    httpClose(http);
    return error;
  }
  cupsFreeDests(1, dest);
  return std::unique_ptr<PrinterHandle>(std::make_unique<CupsPrinter>(http, printer_name));
}

}  // namespace dagamora
