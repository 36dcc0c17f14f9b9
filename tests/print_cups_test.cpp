// Printing on a real CUPS server: Debian's cupsd started by the test with
// raw queues (no PPD, no filter) whose device is a capture backend standing
// in for the thermal printer. What the backend receives is what a printer
// would print, so it must equal the composed bytes exactly.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "backend/platform/spooler/cups_spooler.h"
#include "backend/services/print_settings.h"
#include "backend/services/sale_receipt.h"
#include "backend/services/shift_slips.h"
#include "backend/services/test_slip.h"
#include "tests/support/escpos_template.h"
#include "tests/support/print_host.h"
#include "tests/support/private_cupsd.h"
#include "tests/support/temp_dir.h"

namespace dagamora {
namespace {

using testing::FixedPrintTime;
using testing::PrivateCupsd;
using testing::TempDir;
using testing::Visible;

// Upper bound on waiting for CUPS to complete a job before the capture is read.
constexpr auto kJobTimeout = std::chrono::seconds(30);
// The bytes of a drawer kick. The explicit length keeps the embedded zero byte, and the test
// expects these bytes alone in the job.
const std::string kPulse("\x1B\x70\x00\x19\xFA", 5);
// The same header the composers get, so the bytes composed here can equal what the queue captured.
const PrintHeader kStore{"Toko Maju", "Jl. Mawar No. 5", "0812-3456-789"};

// The argument list as the page sends it: one order with no id, so the printed sale number comes
// from the order the request converts to.
constexpr const char* kOrderRequest = R"([{
  "user_id": 7, "total_amount": 54000, "tax_amount": 5400, "discount": 0, "final_amount": 59400,
  "items": [{"product_name": "Kopi Susu", "quantity": 2, "price": 18000, "total": 36000},
            {"product_name": "Kué Lapis Légit", "quantity": 3, "price": 6000, "total": 18000}],
  "payment_method": "Cash", "amount_paid": 60000, "change_amount": 600}])";

// Each test starts its own scheduler with three capture queues, so job ids and queue contents
// never carry over between tests.
class CupsPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CUPS words its errors in the language of the environment; the texts
    // below are its C-locale ones.
    setenv("LC_ALL", "C", 1);
    Result<std::unique_ptr<PrivateCupsd>> started = PrivateCupsd::Start();
    ASSERT_TRUE(started.ok()) << started.status().message();
    cupsd_ = std::move(*started);
    // Listed by CUPS in name order: Kasir_Rak, Label_Gudang, POS58_Thermal.
    for (const char* queue : {"POS58_Thermal", "Kasir_Rak", "Label_Gudang"}) {
      Status added = cupsd_->AddCaptureQueue(queue);
      ASSERT_TRUE(added.ok()) << added.message();
    }
    // Label_Gudang is left rejecting jobs, which the failure cases use to make starting a document
    // fail.
    Status rejecting = cupsd_->Run({"cupsreject", "Label_Gudang"});
    ASSERT_TRUE(rejecting.ok()) << rejecting.message();
  }

  // The job that a call has just sent to `queue`, once CUPS has completed it.
  PrivateCupsd::Captured LastJob(const std::string& queue) {
    // The newest job id on the queue is taken as the one just sent. Failures are recorded with
    // EXPECT, not ASSERT, so the caller goes on with an empty capture whose bytes then fail its
    // own comparison.
    int id = cupsd_->NewestJobId(queue);
    EXPECT_GT(id, 0) << "no job on " << queue;
    Result<PrivateCupsd::Captured> captured = cupsd_->WaitForJob(id, kJobTimeout);
    EXPECT_TRUE(captured.ok()) << captured.status().message();
    return captured.ok() ? *captured : PrivateCupsd::Captured{};
  }

  std::unique_ptr<PrivateCupsd> cupsd_;
};

// An empty printer name makes the receipt auto-detect its printer. Kasir_Rak is listed first, yet
// it must receive nothing.
TEST_F(CupsPrintingTest, BoundReceiptReachesTheAutoDetectedPrinterByteForByte) {
  testing::PrintHost<CupsSpooler> host;
  host.StoreSettings([](Setting& s) {
    s.store_name = kStore.store_name;
    s.store_address = kStore.store_address;
    s.store_phone = kStore.store_phone;
    s.printer_name = "";
    s.receipt_text = "Terima kasih atas kunjungan Anda";
  });
  ASSERT_EQ(host.Call("PrintReceiptThermal", kOrderRequest), "null");

  OrderRequest request;
  // The same request is decoded here to compose the expected bytes, so the test compares the
  // printout with the composer and not with a fixed copy.
  ASSERT_TRUE(FromJson(Json::parse(kOrderRequest)[0], request).ok());
  std::string composed = ComposeSaleReceipt(OrderFromRequest(request), kStore,
                                            "Terima kasih atas kunjungan Anda", FixedPrintTime());
  PrivateCupsd::Captured job = LastJob("POS58_Thermal");
  EXPECT_EQ(job.bytes, composed) << "--- printed ---\n" << Visible(job.bytes);
  // The title CUPS stored for the job and the title its backend was given must both be "Receipt".
  EXPECT_EQ(job.title, "Receipt");
  EXPECT_EQ(job.backend_title, "Receipt");
  EXPECT_EQ(cupsd_->NewestJobId("Kasir_Rak"), 0);
}

TEST_F(CupsPrintingTest, BoundDrawerKickSendsOnlyThePulse) {
  testing::PrintHost<CupsSpooler> host;
  host.StoreSettings([](Setting& s) { s.printer_name = "Kasir_Rak"; });
  ASSERT_EQ(host.Call("KickDrawer", "[]"), "null");

  PrivateCupsd::Captured job = LastJob("Kasir_Rak");
  EXPECT_EQ(job.bytes, kPulse) << Visible(job.bytes);
  EXPECT_EQ(job.title, "KickDrawer");
}

// The service gets the same fixed clock as the expectations. Every row prints on one queue, and
// LastJob picks the newest id, so each row reads the job it just made.
TEST_F(CupsPrintingTest, SlipsAndTestPrintAreRawJobsNamedAfterThem) {
  CupsSpooler spooler;
  PrintService service(spooler, FixedPrintTime);
  SessionOpenPrintRequest open{3, "sari", 150000, R"({"50000": 3})"};
  SessionClosePrintRequest close{3,      "sari", 150000, 20000,
                                 170000, 165000, -5000,  R"({"50000": 3, "5000": 3})"};
  struct Case {
    std::string title;
    std::function<Status()> print;
    std::string bytes;
  };
  // CUPS knows its queues regardless of letter case, so the lower-case
  // name opens directly.
  const std::vector<Case> cases = {
      {"SessionOpen",
       [&] { return service.PrintSessionOpenReceipt(open, kStore, "pos58_thermal"); },
       ComposeSessionOpenSlip(open, kStore, FixedPrintTime())},
      {"SessionClose",
       [&] { return service.PrintSessionCloseReceipt(close, kStore, " POS58_Thermal "); },
       ComposeSessionCloseSlip(close, kStore, FixedPrintTime())},
      {"TestPrint", [&] { return service.TestPrint(kStore, "POS58_Thermal"); },
       ComposeTestSlip(kStore, FixedPrintTime())},
  };
  for (const Case& row : cases) {
    Status printed = row.print();
    ASSERT_TRUE(printed.ok()) << row.title << ": " << printed.message();
    PrivateCupsd::Captured job = LastJob("POS58_Thermal");
    EXPECT_EQ(job.title, row.title);
    EXPECT_EQ(job.bytes, row.bytes) << row.title;
  }
}

TEST_F(CupsPrintingTest, ListsQueuesInCupsOrderAndFindsTheDefault) {
  CupsSpooler spooler;
  Result<std::vector<std::string>> printers = spooler.EnumeratePrinters();
  ASSERT_TRUE(printers.ok()) << printers.status().message();
  // CUPS lists queues by name, not in the order SetUp added them.
  EXPECT_EQ(*printers, (std::vector<std::string>{"Kasir_Rak", "Label_Gudang", "POS58_Thermal"}));

  // Until lpadmin -d sets one, there is no default queue, so DefaultPrinter fails.
  EXPECT_FALSE(spooler.DefaultPrinter().ok());
  ASSERT_TRUE(cupsd_->Run({"lpadmin", "-d", "Kasir_Rak"}).ok());
  Result<std::string> default_printer = spooler.DefaultPrinter();
  ASSERT_TRUE(default_printer.ok()) << default_printer.status().message();
  EXPECT_EQ(*default_printer, "Kasir_Rak");
}

// Each row expects the whole message. Receipts add the "(Pastikan printer ONLINE)" hint and the
// test print does not. A name with a blank or a path step is refused before any request reaches
// CUPS. A drawer kick on a rejecting queue reports CUPS's reason with no prefix.
TEST_F(CupsPrintingTest, FailuresCarryTheReasonOfCupsAndLeaveNoJobBehind) {
  CupsSpooler spooler;
  PrintService service(spooler, FixedPrintTime);
  Order sale = OrderFromRequest(OrderRequest{});
  struct Case {
    std::string name;
    std::function<Status()> print;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"queue that does not exist",
       [&] { return service.PrintReceiptThermalWithPrinter(sale, "Gudang_9", kStore, ""); },
       "gagal membuka printer 'Gudang_9': The printer or class does not exist. (Pastikan printer "
       "ONLINE)"},
      {"a name CUPS cannot hold is refused before any request",
       [&] { return service.PrintReceiptThermalWithPrinter(sale, "POS 58", kStore, ""); },
       "gagal membuka printer 'POS 58': nama printer tidak valid (Pastikan printer ONLINE)"},
      {"a name that would leave the printers' path",
       [&] { return service.TestPrint(kStore, "../admin"); },
       "gagal membuka printer '../admin': nama printer tidak valid"},
      {"queue not accepting jobs: the document cannot be started",
       [&] { return service.PrintReceiptThermalWithPrinter(sale, "Label_Gudang", kStore, ""); },
       "gagal memulai dokumen: Destination \"Label_Gudang\" is not accepting jobs."},
      {"drawer kick on that queue: the reason alone",
       [&] { return service.KickDrawer("Label_Gudang"); },
       "Destination \"Label_Gudang\" is not accepting jobs."},
      {"drawer kick does not trim", [&] { return service.KickDrawer("Kasir_Rak "); },
       "gagal membuka printer untuk kick drawer: nama printer tidak valid"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(row.print().message(), row.want) << row.name;
  }
  // No failing call may leave a job on any queue.
  for (const char* queue : {"Kasir_Rak", "Label_Gudang", "POS58_Thermal"}) {
    EXPECT_EQ(cupsd_->NewestJobId(queue), 0) << queue;
  }
}

// RunRawJob ends a job without finishing its page when a start or a write
// fails; CUPS must then drop the job instead of keeping it pending or
// printing part of it.
TEST_F(CupsPrintingTest, UnfinishedJobsAreWithdrawnNotPrinted) {
  struct Case {
    std::string name;
    bool start_page;
    bool write;
  };
  const std::vector<Case> cases = {
      {"document started, page never started", false, false},
      {"page started, nothing written", true, false},
      {"bytes written, page never finished", true, true},
  };
  // Each row opens its own handle, stops after the marked steps, then ends the document and closes
  // the handle without ending the page.
  CupsSpooler spooler;
  for (const Case& row : cases) {
    Result<std::unique_ptr<PrinterHandle>> printer = spooler.Open("POS58_Thermal");
    ASSERT_TRUE(printer.ok()) << printer.status().message();
    ASSERT_TRUE((*printer)->StartDocument("Receipt").ok()) << row.name;
    if (row.start_page) {
      ASSERT_TRUE((*printer)->StartPage().ok()) << row.name;
    }
    if (row.write) {
      ASSERT_TRUE((*printer)->Write("half a receipt").ok()) << row.name;
    }
    (*printer)->EndDocument();
    (*printer)->Close();

    // The newest id is the job this row just made, so earlier rows' canceled jobs are not read
    // again.
    int id = cupsd_->NewestJobId("POS58_Thermal");
    EXPECT_EQ(cupsd_->JobState(id), IPP_JSTATE_CANCELED) << row.name;
    EXPECT_EQ(cupsd_->ActiveJobs("POS58_Thermal"), 0) << row.name;
  }
}

TEST_F(CupsPrintingTest, AnUnreachableServerIsReportedNotPrinted) {
  CupsSpooler spooler;
  PrintService service(spooler, FixedPrintTime);
  // A socket path next to the private scheduler's, where no scheduler listens.
  std::string gone = cupsd_->socket_path() + ".gone";
  // Both the variable and libcups's current server setting are pointed there, and both are pointed
  // back at the end so the last listing reaches the scheduler again.
  setenv("CUPS_SERVER", gone.c_str(), 1);
  cupsSetServer(gone.c_str());

  Result<std::vector<std::string>> listed = service.ListPrinters();
  ASSERT_FALSE(listed.ok());
  EXPECT_FALSE(listed.status().message().empty());
  // Auto-detection hands the enumeration error on unchanged.
  EXPECT_EQ(service.PrintReceiptThermal(Order{}, kStore, "").message(), listed.status().message());
  Status named = service.PrintReceiptThermalWithPrinter(Order{}, "POS58_Thermal", kStore, "");
  // rfind at position 0 tests for a prefix: opening a named printer wraps CUPS's reason after the
  // printer name.
  EXPECT_EQ(named.message().rfind("gagal membuka printer 'POS58_Thermal': ", 0), 0u)
      << named.message();

  setenv("CUPS_SERVER", cupsd_->socket_path().c_str(), 1);
  cupsSetServer(cupsd_->socket_path().c_str());
  EXPECT_TRUE(service.ListPrinters().ok());
}

// With no scheduler where CUPS_SERVER points, libcups's own text is a bare
// "Bad file descriptor". Every printout and the printer list must say instead
// that the print service cannot be reached, keeping that reason after the
// colon, wherever the failure is met: listing, auto-detection or opening.
TEST(CupsUnreachableTest, EveryPrintoutSaysThePrintServiceCannotBeReached) {
  // A path inside a fresh temporary directory, so no scheduler can be listening there.
  TempDir dir;
  const std::string missing = dir.File("cups.sock");
  // The old value is saved so the variable can be restored, or removed if it was unset, once the
  // cases have run.
  const char* before = std::getenv("CUPS_SERVER");
  const std::string saved = before ? before : "";
  setenv("CUPS_SERVER", missing.c_str(), 1);
  cupsSetServer(missing.c_str());

  CupsSpooler spooler;
  PrintService service(spooler, FixedPrintTime);
  // The common prefix. Every message must begin with it, and CUPS's own reason must follow the
  // colon.
  const std::string cups = "layanan printer (CUPS) tidak dapat dihubungi: ";
  const std::string named = "gagal membuka printer 'POS58_Thermal': " + cups;
  const SessionOpenPrintRequest open{3, "siti", 150000, "{}"};
  struct Case {
    std::string name;
    std::function<Status()> call;
    std::string prefix;
    std::string suffix;
  };
  // Receipts on a named printer add the hint as a suffix. Listing, the default printer and
  // auto-detection give the bare prefix, and the drawer kick puts its own prefix first.
  const std::vector<Case> cases = {
      {"printer list", [&] { return service.ListPrinters().status(); }, cups, ""},
      {"default printer", [&] { return spooler.DefaultPrinter().status(); }, cups, ""},
      {"receipt on the auto-detected printer",
       [&] { return service.PrintReceiptThermal(Order{}, kStore, ""); }, cups, ""},
      {"receipt on a named printer",
       [&] { return service.PrintReceiptThermalWithPrinter(Order{}, "POS58_Thermal", kStore, ""); },
       named, " (Pastikan printer ONLINE)"},
      {"shift slip on a named printer",
       [&] { return service.PrintSessionOpenReceipt(open, kStore, "POS58_Thermal"); }, named, ""},
      {"test print on the auto-detected printer", [&] { return service.TestPrint(kStore, ""); },
       cups, ""},
      {"drawer kick on a named printer", [&] { return service.KickDrawer("POS58_Thermal"); },
       "gagal membuka printer untuk kick drawer: " + cups, ""},
  };
  for (const Case& row : cases) {
    std::string message = row.call().message();
    EXPECT_TRUE(message.starts_with(row.prefix)) << row.name << ": " << message;
    EXPECT_TRUE(message.ends_with(row.suffix)) << row.name << ": " << message;
    // Longer than prefix plus suffix means some reason text stands between them.
    EXPECT_GT(message.size(), row.prefix.size() + row.suffix.size())
        << row.name << ": no reason after the colon";
  }

  if (before) {
    setenv("CUPS_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
  // nullptr tells libcups to take its server from the environment again.
  cupsSetServer(nullptr);
}

// Four receipts printed at once on one queue must each arrive as a whole, separate job.
TEST_F(CupsPrintingTest, ConcurrentReceiptsAreSeparateCompleteJobs) {
  CupsSpooler spooler;
  PrintService service(spooler, FixedPrintTime);
  constexpr int kThreads = 4;
  // Each thread writes only its own slot, and every thread is joined before the results are read.
  std::vector<Status> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Order sale;
      sale.id = 100 + i;
      results[i] = service.PrintReceiptThermalWithPrinter(sale, "POS58_Thermal", kStore, "");
    });
  }
  for (std::thread& t : threads) t.join();

  // Sets are compared because the order in which the threads reached CUPS is not known, so job i
  // need not be sale 100 + i.
  std::set<std::string> printed;
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i].ok()) << results[i].message();
    // On this fresh scheduler the four jobs get ids 1 to 4. CUPS numbers them in arrival order,
    // not thread order.
    Result<PrivateCupsd::Captured> job = cupsd_->WaitForJob(i + 1, kJobTimeout);
    ASSERT_TRUE(job.ok()) << job.status().message();
    EXPECT_EQ(job->title, "Receipt");
    printed.insert(job->bytes);
  }
  std::set<std::string> composed;
  for (int i = 0; i < kThreads; ++i) {
    Order sale;
    sale.id = 100 + i;
    composed.insert(ComposeSaleReceipt(sale, kStore, "", FixedPrintTime()));
  }
  EXPECT_EQ(printed, composed);
}

}  // namespace
}  // namespace dagamora
