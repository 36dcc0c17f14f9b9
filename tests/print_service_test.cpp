// PrintService and the page's print methods on the in-memory spooler:
// which printer a printout goes to, what each failure tells the cashier, and
// that every path releases page, document and printer in that order.
#include "backend/services/print_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/platform/spooler/memory_spooler.h"
#include "backend/services/print_settings.h"
#include "backend/services/printer_resolution.h"
#include "backend/services/sale_receipt.h"
#include "backend/services/shift_slips.h"
#include "backend/services/test_slip.h"
#include "tests/support/print_host.h"

namespace dagamora {
namespace {

using Calls = std::vector<std::string>;

// The fixed clock each PrintService here gets, matching the expected composed bytes.
std::tm FixedTime() { return testing::FixedPrintTime(); }

const PrintHeader kStore{"Toko Maju", "Jl. Mawar No. 5", "0812-3456-789"};
// The bytes a drawer kick must send, five of them, so its Write call shows a count of 5.
const std::string kPulse("\x1B\x70\x00\x19\xFA", 5);

// A one-item sale with id 9. The chained assignment puts 18000 in the subtotal, the total and the
// amount paid.
Order SmallSale() {
  Order order;
  order.id = 9;
  order.user_id = 7;
  OrderItem item;
  item.product_name = "Kopi Susu";
  item.quantity = 1;
  item.price = 18000;
  item.total = 18000;
  order.items = {item};
  order.total_amount = order.final_amount = order.amount_paid = 18000;
  return order;
}

class PrintServiceTest : public ::testing::Test {
 protected:
  MemorySpooler spooler_;
  PrintService service_{spooler_, FixedTime};
};

// For a named printer the service trims blanks, compares names without regard to case, and opens
// the name as the spooler lists it. It moves to the next match when an open fails. When nothing
// opens, the message carries the last reason plus the hint.
TEST_F(PrintServiceTest, ResolvesTheConfiguredPrinter) {
  struct Case {
    std::string name;
    std::vector<std::string> printers;
    std::vector<std::pair<std::string, std::string>> open_failures;
    std::optional<std::string> enumerate_failure;
    std::string printer_name;
    std::string want_printer;  // empty: the call fails with want_error
    std::string want_error;
  };
  // In the last row the spooler cannot list its printers, so no case-insensitive match can be
  // found. The reason the spooler gave for the typed name itself is then the one reported.
  const std::vector<Case> cases = {
      {"exact name", {"Office", "POS58"}, {}, {}, "POS58", "POS58", ""},
      {"blanks around the name are trimmed", {"POS58"}, {}, {}, " \tPOS58 ", "POS58", ""},
      {"lower-case name with blanks finds the upper-case listing",
       {"Office", "POS-58 THERMAL"},
       {},
       {},
       " pos-58 thermal ",
       "POS-58 THERMAL",
       ""},
      {"listed name with blanks is opened as listed", {" POS58 "}, {}, {}, "pos58", " POS58 ", ""},
      {"non-ASCII letters compare without case", {"KASSE-Ü"}, {}, {}, "kasse-ü", "KASSE-Ü", ""},
      {"a failed attempt does not stop the walk",
       {"Kasir-1", "KASIR-1"},
       {{"Kasir-1", "Access is denied."}},
       {},
       "kasir-1",
       "KASIR-1",
       ""},
      {"nothing opens: the last reason and the hint",
       {"Kasir-1", "KASIR-1"},
       {{"Kasir-1", "Access is denied."}, {"KASIR-1", "The printer is offline."}},
       {},
       "kasir-1",
       "",
       "gagal membuka printer 'kasir-1': The printer is offline. (Pastikan printer ONLINE)"},
      {"unknown name",
       {"POS58"},
       {},
       {},
       " Gudang ",
       "",
       "gagal membuka printer 'Gudang': The printer name is invalid. (Pastikan printer ONLINE)"},
      {"enumeration failing during the walk counts as no printer",
       {"POS58"},
       {},
       "RPC server is unavailable.",
       "pos58",
       "",
       "gagal membuka printer 'pos58': The printer name is invalid. (Pastikan printer ONLINE)"},
  };
  for (const Case& row : cases) {
    MemorySpooler spooler;
    spooler.SetPrinters(row.printers);
    // Listed printers that refuse to open, each with its own reason.
    for (const auto& [printer, message] : row.open_failures) spooler.FailOpen(printer, message);
    if (row.enumerate_failure) spooler.FailAt(SpoolStep::kEnumerate, *row.enumerate_failure);
    PrintService service(spooler, FixedTime);

    Status status =
        service.PrintReceiptThermalWithPrinter(SmallSale(), row.printer_name, kStore, "");
    std::vector<MemorySpooler::Job> jobs = spooler.Jobs();
    // An empty want_printer means the call must fail with want_error and leave no job.
    if (row.want_printer.empty()) {
      EXPECT_EQ(status.message(), row.want_error) << row.name;
      EXPECT_TRUE(jobs.empty()) << row.name;
    } else {
      EXPECT_TRUE(status.ok()) << row.name << ": " << status.message();
      ASSERT_EQ(jobs.size(), 1u) << row.name;
      EXPECT_EQ(jobs[0].printer, row.want_printer) << row.name;
    }
  }
}

// Auto-detection takes the first printer in listing order whose name matches a keyword, in any
// letter case. With no match it takes the default printer, then the only printer, else it fails
// and names every installed printer.
TEST_F(PrintServiceTest, AutoDetectsTheThermalPrinter) {
  struct Case {
    std::string name;
    std::vector<std::string> printers;
    std::optional<std::string> default_printer;
    std::optional<std::string> enumerate_failure;
    std::string want;  // the printer, or the error text
  };
  // An empty default counts as none, so the single installed printer is used. An enumeration error
  // is passed on unchanged, not wrapped.
  const std::vector<Case> cases = {
      {"no printer installed", {}, {}, {}, "tidak ada printer terpasang di Windows"},
      {"enumeration order decides, not keyword order",
       {"Microsoft Print to PDF", "HP LaserJet Printer", "POS58 Thermal"},
       {},
       {},
       "HP LaserJet Printer"},
      {"keywords match in any letter case",
       {"Office", "EPSON TM-T82"},
       "Office",
       {},
       "EPSON TM-T82"},
      {"a keyword inside a longer word", {"Fax", "Kasir 80MM"}, {}, {}, "Kasir 80MM"},
      {"no keyword: the default printer", {"Office", "Label"}, "Label", {}, "Label"},
      {"no keyword, no default: the only printer", {"Office"}, {}, {}, "Office"},
      {"no keyword, empty default, one printer", {"Office"}, "", {}, "Office"},
      {"no keyword, no default, several printers",
       {"Office", "Label", "Fax"},
       {},
       {},
       "printer thermal tidak ditemukan. Terpasang: Office, Label, Fax"},
      {"enumeration fails: its error unchanged",
       {"POS58"},
       {},
       "RPC server is unavailable.",
       "RPC server is unavailable."},
  };
  for (const Case& row : cases) {
    MemorySpooler spooler;
    spooler.SetPrinters(row.printers);
    spooler.SetDefaultPrinter(row.default_printer);
    if (row.enumerate_failure) spooler.FailAt(SpoolStep::kEnumerate, *row.enumerate_failure);

    Result<std::string> detected = AutoDetectThermalPrinter(spooler);
    // A failed detection is compared through its message, so one want column serves both outcomes.
    EXPECT_EQ(detected.ok() ? *detected : detected.status().message(), row.want) << row.name;

    // A receipt without a printer name goes to the same printer or fails the same way.
    PrintService service(spooler, FixedTime);
    Status printed = service.PrintReceiptThermal(SmallSale(), kStore, "");
    std::vector<MemorySpooler::Job> jobs = spooler.Jobs();
    if (detected.ok()) {
      EXPECT_TRUE(printed.ok()) << row.name << ": " << printed.message();
      ASSERT_EQ(jobs.size(), 1u) << row.name;
      EXPECT_EQ(jobs[0].printer, row.want) << row.name;
    } else {
      EXPECT_EQ(printed.message(), row.want) << row.name;
      EXPECT_TRUE(jobs.empty()) << row.name;
    }
  }
}

// One row per printout: how to run it on printer "POS58" and what it sends.
struct Printout {
  std::string document;
  // Runs the printout on the given service. The bytes field holds exactly what must reach the
  // spooler.
  std::function<Status(const PrintService&)> run;
  std::string bytes;
};

// Every printout the service offers, each sent to POS58 with the fixed time. The open and close
// requests are captured by value, so the lambdas stay valid after this function returns.
std::vector<Printout> AllPrintouts() {
  SessionOpenPrintRequest open{3, "sari", 150000, R"({"50000": 3})"};
  SessionClosePrintRequest close{3,      "sari", 150000, 20000,
                                 170000, 165000, -5000,  R"({"50000": 3, "5000": 3})"};
  return {
      {"Receipt",
       [](const PrintService& s) {
         return s.PrintReceiptThermalWithPrinter(SmallSale(), "POS58", kStore, "Terima kasih");
       },
       ComposeSaleReceipt(SmallSale(), kStore, "Terima kasih", FixedTime())},
      {"SessionOpen",
       [open](const PrintService& s) { return s.PrintSessionOpenReceipt(open, kStore, "POS58"); },
       ComposeSessionOpenSlip(open, kStore, FixedTime())},
      {"SessionClose",
       [close](const PrintService& s) {
         return s.PrintSessionCloseReceipt(close, kStore, "POS58");
       },
       ComposeSessionCloseSlip(close, kStore, FixedTime())},
      {"TestPrint", [](const PrintService& s) { return s.TestPrint(kStore, "POS58"); },
       ComposeTestSlip(kStore, FixedTime())},
      {"KickDrawer", [](const PrintService& s) { return s.KickDrawer("POS58"); }, kPulse},
  };
}

TEST_F(PrintServiceTest, EachPrintoutIsOneRawJobWithItsName) {
  for (const Printout& printout : AllPrintouts()) {
    MemorySpooler spooler;
    // Office is listed first, so a printout reaching POS58 shows the service used the name and not
    // auto-detection.
    spooler.SetPrinters({"Office", "POS58"});
    PrintService service(spooler, FixedTime);

    Status status = printout.run(service);
    ASSERT_TRUE(status.ok()) << printout.document << ": " << status.message();
    std::vector<MemorySpooler::Job> jobs = spooler.Jobs();
    ASSERT_EQ(jobs.size(), 1u) << printout.document;
    EXPECT_EQ(jobs[0].document, printout.document);
    EXPECT_EQ(jobs[0].printer, "POS58") << printout.document;
    EXPECT_EQ(jobs[0].bytes, printout.bytes) << printout.document;
    EXPECT_TRUE(jobs[0].page_ended && jobs[0].ended) << printout.document;
    // The full call order is pinned: one Open, one document, one page, a single Write of the whole
    // printout, then the page, document and printer released in reverse.
    EXPECT_EQ(spooler.Calls(),
              (Calls{"Open(POS58)", "StartDocument(" + printout.document + ")", "StartPage",
                     "Write(" + std::to_string(printout.bytes.size()) + ")", "EndPage",
                     "EndDocument", "Close"}))
        << printout.document;
  }
}

TEST_F(PrintServiceTest, EveryFailureReleasesWhatWasStartedInReverseOrder) {
  struct Step {
    std::string name;
    SpoolStep step;
    std::string wrapped;    // receipt, slips, test print
    std::string unwrapped;  // drawer kick
    Calls calls_after_open;
  };
  // A failed StartDocument is followed only by Close, and a failed StartPage by EndDocument and
  // Close. Write and EndPage failures return the spooler's text unchanged. The start failures are
  // wrapped with a prefix, except for the drawer kick.
  const std::vector<Step> steps = {
      {"document cannot be started",
       SpoolStep::kStartDocument,
       "gagal memulai dokumen: The printer is paused.",
       "The printer is paused.",
       {"StartDocument(%)", "Close"}},
      {"page cannot be started",
       SpoolStep::kStartPage,
       "gagal memulai halaman: The printer is paused.",
       "The printer is paused.",
       {"StartDocument(%)", "StartPage", "EndDocument", "Close"}},
      {"write fails: its error unchanged",
       SpoolStep::kWrite,
       "The printer is paused.",
       "The printer is paused.",
       {"StartDocument(%)", "StartPage", "Write(#)", "EndPage", "EndDocument", "Close"}},
      {"spooler refuses the finished page",
       SpoolStep::kEndPage,
       "The printer is paused.",
       "The printer is paused.",
       {"StartDocument(%)", "StartPage", "Write(#)", "EndPage", "EndDocument", "Close"}},
  };
  for (const Printout& printout : AllPrintouts()) {
    for (const Step& step : steps) {
      MemorySpooler spooler;
      spooler.SetPrinters({"POS58"});
      spooler.FailAt(step.step, "The printer is paused.");
      PrintService service(spooler, FixedTime);

      Status status = printout.run(service);
      // The drawer kick never wraps a spooler reason, so its rows use the unwrapped text.
      const std::string& want = printout.document == "KickDrawer" ? step.unwrapped : step.wrapped;
      EXPECT_EQ(status.message(), want) << printout.document << " / " << step.name;
      Calls want_calls = {"Open(POS58)"};
      // '%' in a call stands for the document name and '#' for the printout's byte count. Both are
      // filled in per printout.
      for (std::string call : step.calls_after_open) {
        if (auto at = call.find('%'); at != std::string::npos)
          call.replace(at, 1, printout.document);
        if (auto at = call.find('#'); at != std::string::npos) {
          call.replace(at, 1, std::to_string(printout.bytes.size()));
        }
        want_calls.push_back(call);
      }
      EXPECT_EQ(spooler.Calls(), want_calls) << printout.document << " / " << step.name;
    }
  }
}

// Unlike receipts, slips and the test print report a failed open without the "(Pastikan printer
// ONLINE)" hint.
TEST_F(PrintServiceTest, SlipsAndTestPrintReportOpenFailuresWithoutTheHint) {
  spooler_.SetPrinters({"POS58"});
  SessionOpenPrintRequest open{3, "sari", 0, ""};
  SessionClosePrintRequest close{3, "sari", 0, 0, 0, 0, 0, ""};
  const std::string want = "gagal membuka printer 'Gudang': The printer name is invalid.";
  EXPECT_EQ(service_.PrintSessionOpenReceipt(open, kStore, "Gudang").message(), want);
  EXPECT_EQ(service_.PrintSessionCloseReceipt(close, kStore, "Gudang").message(), want);
  EXPECT_EQ(service_.TestPrint(kStore, "Gudang").message(), want);
  EXPECT_TRUE(spooler_.Jobs().empty());
}

// A drawer kick opens the given name once, with no trimming and no case-insensitive retry. Only an
// empty or all-blank name falls back to auto-detection, which starts with EnumeratePrinters.
TEST_F(PrintServiceTest, DrawerKickOpensTheNameOnceAsGiven) {
  struct Case {
    std::string name;
    std::vector<std::string> printers;
    std::string printer_name;
    std::string want_error;  // empty: pulse sent to want_printer
    std::string want_printer;
    Calls want_calls;
  };
  const std::vector<Case> cases = {
      {"trailing space is not trimmed and not retried",
       {"POS58"},
       "POS58 ",
       "gagal membuka printer untuk kick drawer: The printer name is invalid.",
       "",
       {"Open(POS58 )"}},
      {"other letter case is not retried",
       {"POS58"},
       "pos58",
       "gagal membuka printer untuk kick drawer: The printer name is invalid.",
       "",
       {"Open(pos58)"}},
      {"blank name: auto-detected printer",
       {"Office", "Kasir 58mm"},
       "  ",
       "",
       "Kasir 58mm",
       {"EnumeratePrinters", "Open(Kasir 58mm)", "StartDocument(KickDrawer)", "StartPage",
        "Write(5)", "EndPage", "EndDocument", "Close"}},
      {"blank name and no printer: detection's error",
       {},
       "",
       "tidak ada printer terpasang di Windows",
       "",
       {"EnumeratePrinters"}},
  };
  for (const Case& row : cases) {
    MemorySpooler spooler;
    spooler.SetPrinters(row.printers);
    PrintService service(spooler, FixedTime);

    Status status = service.KickDrawer(row.printer_name);
    EXPECT_EQ(status.message(), row.want_error) << row.name;
    EXPECT_EQ(spooler.Calls(), row.want_calls) << row.name;
    if (row.want_error.empty()) {
      ASSERT_EQ(spooler.Jobs().size(), 1u) << row.name;
      EXPECT_EQ(spooler.Jobs()[0].printer, row.want_printer) << row.name;
      EXPECT_EQ(spooler.Jobs()[0].bytes, kPulse) << row.name;
    }
  }
  // The same stored name with its trailing space is fine for the test print.
  spooler_.SetPrinters({"POS58"});
  EXPECT_TRUE(service_.TestPrint(kStore, "POS58 ").ok());
}

TEST_F(PrintServiceTest, ListsPrintersInSpoolerOrder) {
  spooler_.SetPrinters({"Office", "POS58", "Label"});
  Result<std::vector<std::string>> listed = service_.ListPrinters();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, (std::vector<std::string>{"Office", "POS58", "Label"}));

  // A listing failure comes back as the spooler's own text.
  spooler_.FailAt(SpoolStep::kEnumerate, "RPC server is unavailable.");
  EXPECT_EQ(service_.ListPrinters().status().message(), "RPC server is unavailable.");
}

// Each host has its own database and in-memory spooler.
struct PrintHost : testing::PrintHost<MemorySpooler> {
  // Three printers, of which only "POS58 Thermal" is the one auto-detection picks in these tests.
  PrintHost() { spooler.SetPrinters({"Office", "POS58 Thermal", "Gudang"}); }
};

class PrintMethodsTest : public ::testing::Test {
 protected:
  PrintHost host_;
  // Bound after host_ is built, because members are set up in declaration order and host_ comes
  // first.
  MemorySpooler& spooler_ = host_.spooler;
};

// One order argument with no id, so the printed receipt shows sale number 0.
constexpr const char* kOrderRequest = R"([{
  "user_id": 7, "total_amount": 36000, "tax_amount": 0, "discount": 0, "final_amount": 36000,
  "items": [{"product_name": "Kopi Susu", "quantity": 2, "price": 18000, "total": 36000}],
  "payment_method": "Cash", "amount_paid": 50000, "change_amount": 14000}])";

// The Order that kOrderRequest decodes to, built by hand for composing the expected bytes.
Order RequestedOrder() {
  Order order;
  order.user_id = 7;
  order.total_amount = order.final_amount = 36000;
  order.amount_paid = 50000;
  order.change_amount = 14000;
  OrderItem item;
  item.product_name = "Kopi Susu";
  item.quantity = 2;
  item.price = 18000;
  item.total = 36000;
  order.items = {item};
  return order;
}

TEST_F(PrintMethodsTest, ReceiptUsesTheStoredSettingsAndHasNoSaleNumber) {
  host_.StoreSettings([](Setting& s) {
    s.store_name = "Toko Maju";
    s.store_address = "Jl. Mawar No. 5";
    s.store_phone = "0812-3456-789";
    s.printer_name = " gudang ";
    s.receipt_text = "Terima kasih";
  });
  ASSERT_EQ(host_.Call("PrintReceiptThermal", kOrderRequest), "null");
  std::vector<MemorySpooler::Job> jobs = spooler_.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The stored " gudang " is trimmed and matched without regard to case to the listed "Gudang".
  EXPECT_EQ(jobs[0].printer, "Gudang");
  EXPECT_EQ(jobs[0].document, "Receipt");
  EXPECT_EQ(jobs[0].bytes,
            ComposeSaleReceipt(RequestedOrder(), kStore, "Terima kasih", FixedTime()));
  // The request carries no id, so the head reads "No: #0".
  EXPECT_NE(jobs[0].bytes.find("No: #0  05/03/25 14:07\nKasir: 7\n"), std::string::npos);
}

// When the settings cannot be read, every printout goes to the auto-detected printer. It uses an
// empty header, and the receipt uses an empty receipt text.
TEST_F(PrintMethodsTest, UnreadableSettingsStillPrintOnTheDetectedPrinter) {
  host_.LoseSettings();
  ASSERT_EQ(host_.Call("PrintReceiptThermal", kOrderRequest), "null");
  ASSERT_EQ(host_.Call("TestPrint", R"([""])"), "null");
  ASSERT_EQ(host_.Call("KickDrawer", "[]"), "null");
  std::vector<MemorySpooler::Job> jobs = spooler_.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (const MemorySpooler::Job& job : jobs)
    EXPECT_EQ(job.printer, "POS58 Thermal") << job.document;
  EXPECT_EQ(jobs[0].bytes, ComposeSaleReceipt(RequestedOrder(), PrintHeader{}, "", FixedTime()));
  EXPECT_EQ(jobs[1].bytes, ComposeTestSlip(PrintHeader{}, FixedTime()));
  EXPECT_EQ(jobs[2].bytes, kPulse);
}

TEST_F(PrintMethodsTest, ShiftSlipsFollowTheSlipSwitch) {
  struct Case {
    std::string name;
    bool settings_readable;
    bool print_session_slip;
    std::string want_printer;  // empty: nothing reaches the spooler
  };
  // With the switch off the calls still succeed but never touch the spooler. With unreadable
  // settings both slips print on the detected printer.
  const std::vector<Case> cases = {
      {"switched on: the configured printer", true, true, "Gudang"},
      {"switched off: success and nothing printed", true, false, ""},
      {"settings unreadable: the detected printer", false, false, "POS58 Thermal"},
  };
  const std::string open = R"([{"user_id": 3, "username": "sari", "amount": 150000,
                                 "denoms": "{\"50000\": 3}"}])";
  const std::string close = R"([{"user_id": 3, "username": "sari", "start_amount": 150000,
                                  "cash_sales": 20000, "expected": 170000, "physical": 165000,
                                  "difference": -5000, "denoms": ""}])";
  for (const Case& row : cases) {
    PrintHost host;
    if (row.settings_readable) {
      host.StoreSettings([&](Setting& s) {
        s.printer_name = "Gudang";
        s.print_session_slip = row.print_session_slip;
      });
    } else {
      host.LoseSettings();
    }

    EXPECT_EQ(host.Call("PrintSessionOpenReceipt", open), "null") << row.name;
    EXPECT_EQ(host.Call("PrintSessionCloseReceipt", close), "null") << row.name;
    std::vector<MemorySpooler::Job> jobs = host.spooler.Jobs();
    if (row.want_printer.empty()) {
      EXPECT_TRUE(host.spooler.Calls().empty()) << row.name;
    } else {
      ASSERT_EQ(jobs.size(), 2u) << row.name;
      EXPECT_EQ(jobs[0].document, "SessionOpen") << row.name;
      EXPECT_EQ(jobs[1].document, "SessionClose") << row.name;
      EXPECT_EQ(jobs[0].printer, row.want_printer) << row.name;
      EXPECT_EQ(jobs[1].printer, row.want_printer) << row.name;
    }
  }
}

// An empty printer argument falls back to the stored printer, and a given one wins. The test slip
// prints only the store name, so its bytes equal those composed from a header without address.
TEST_F(PrintMethodsTest, TestPrintNamesOnlyTheStoreAndFallsBackToTheSettingsPrinter) {
  host_.StoreSettings([](Setting& s) {
    s.store_name = "Toko Maju";
    s.store_address = "Jl. Mawar No. 5";
    s.printer_name = "Gudang";
  });
  ASSERT_EQ(host_.Call("TestPrint", R"([""])"), "null");
  ASSERT_EQ(host_.Call("TestPrint", R"(["Office"])"), "null");
  std::vector<MemorySpooler::Job> jobs = spooler_.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].printer, "Gudang");
  EXPECT_EQ(jobs[1].printer, "Office");
  EXPECT_EQ(jobs[0].bytes, ComposeTestSlip(PrintHeader{"Toko Maju", "", ""}, FixedTime()));
}

TEST_F(PrintMethodsTest, FailuresReachThePageAsTheirText) {
  struct Case {
    std::string name;
    std::string method;
    std::string args;
    std::string printer_setting;
    std::string want;
    bool reaches_spooler = true;
  };
  // Each failure reaches the page as "rejected: " plus its message. An argument that cannot be
  // decoded fails before any spooler call.
  const std::vector<Case> cases = {
      {"drawer kick with a trailing space in the stored name", "KickDrawer", "[]", "Gudang ",
       "rejected: gagal membuka printer untuk kick drawer: The printer name is invalid."},
      {"receipt on a printer that is not installed", "PrintReceiptThermal", kOrderRequest,
       "Kasir-9",
       "rejected: gagal membuka printer 'Kasir-9': The printer name is invalid. (Pastikan "
       "printer ONLINE)"},
      {"an argument that cannot be decoded never reaches the printer", "PrintReceiptThermal",
       R"([{"user_id": "tujuh"}])", "Gudang",
       "rejected: json: cannot unmarshal string into field user_id of type integer", false},
  };
  for (const Case& row : cases) {
    PrintHost host;
    host.StoreSettings([&](Setting& s) { s.printer_name = row.printer_setting; });
    EXPECT_EQ(host.Call(row.method, row.args), row.want) << row.name;
    EXPECT_TRUE(host.spooler.Jobs().empty()) << row.name;
    if (!row.reaches_spooler) {
      EXPECT_TRUE(host.spooler.Calls().empty()) << row.name;
    }
  }
}

TEST_F(PrintMethodsTest, ListPrintersAnswersAJsonList) {
  // The list is answered as JSON in spooler order. An empty list answers "null", and a listing
  // failure answers as rejected.
  EXPECT_EQ(host_.Call("ListPrinters", "[]"), R"(["Office","POS58 Thermal","Gudang"])");
  spooler_.SetPrinters({});
  EXPECT_EQ(host_.Call("ListPrinters", "[]"), "null");
  spooler_.FailAt(SpoolStep::kEnumerate, "RPC server is unavailable.");
  EXPECT_EQ(host_.Call("ListPrinters", "[]"), "rejected: RPC server is unavailable.");
}

}  // namespace
}  // namespace dagamora
