// Shifts and the vault on both engines: opening and closing figures, the
// denomination count, and the vault balance as the sum of its ledger.
#include <gtest/gtest.h>

#include "cloud/tests/support/store_fixture.h"

namespace dagamora::cloud {
namespace {

using testing::DenomsFor;
using testing::StoreTest;

// Each test starts from one store with its administrator, one cashier and a vault holding
// 50000000. Amounts are in hundredths of a rupiah, so 20000000 below is Rp 200.000.
class SessionsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Stops when the base setup has already failed fatally, so no store is made on a fixture that
    // is not ready.
    if (HasFatalFailure()) return;
    admin_ = NewStore("toko-a");
    cashier_ = NewCashier(admin_, "kasir1");
    AddCapital(admin_, 50000000);  // Rp 500.000
  }

  // Adds up every vault ledger row of the store; COALESCE turns an empty ledger into 0 instead of
  // NULL. The tests expect this sum to equal the vault balance after every step.
  Money VaultLedgerSum() {
    return Count("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE tenant_id = $1",
                 admin_.tenant_id);
  }

  AuthContext admin_, cashier_;
};

// Trace: the vault's 50000000 gives 20000000 to the drawer, and three teas at 500000 add 1500000,
// so the expected close is 21500000. The count of 21400000 is 100000 short, and the vault ends at
// 30000000 + 21400000 = 51400000.
TEST_P(SessionsTest, OpenAndCloseMoveCashBetweenVaultAndDrawer) {
  CashierSession opened = OpenShift(cashier_, 20000000);
  EXPECT_EQ(opened.status, "OPEN");
  EXPECT_EQ(opened.start_amount, 20000000);
  EXPECT_EQ(opened.start_denoms, DenomsFor(20000000));
  // A cashier may read the vault balance, though listing the vault ledger is refused to cashiers
  // (see the deposit test).
  EXPECT_EQ(*vault->Balance(cashier_), 30000000);

  Product tea = NewProduct(admin_, "Teh", 500000, 10);
  ASSERT_TRUE(orders->Create(cashier_, CashSale({{tea.id, 3, 500000}})).ok());

  // Moves the test clock on by one hour; the closing time must show exactly that.
  Advance(3600);
  // Counted Rp 214.000 against an expected Rp 215.000: Rp 1.000 short.
  Result<CashierSession> closed = sessions->Close(cashier_, 21400000, DenomsFor(21400000));
  ASSERT_TRUE(closed.ok()) << closed.status().message();
  EXPECT_EQ(closed->status, "CLOSED");
  EXPECT_EQ(closed->end_amount_calculated, 21500000);
  EXPECT_EQ(closed->end_amount_physical, 21400000);
  EXPECT_EQ(closed->difference, -100000);
  EXPECT_EQ(closed->end_denoms, DenomsFor(21400000));
  EXPECT_EQ(closed->end_time, testing::kStartTime + 3600);

  // The vault takes back the counted cash, not the calculated figure, so the shortfall never
  // reaches the vault.
  EXPECT_EQ(*vault->Balance(cashier_), 51400000);
  EXPECT_EQ(VaultLedgerSum(), 51400000);
  Result<std::vector<LedgerEntry>> ledger = vault->Transactions(admin_);
  ASSERT_TRUE(ledger.ok());
  ASSERT_EQ(ledger->size(), 3u);
  // The vault ledger is listed newest first; the opening is a negative entry because that cash
  // left the vault.
  EXPECT_EQ((*ledger)[0].type, "SESSION_END");
  EXPECT_EQ((*ledger)[1].type, "SESSION_START");
  EXPECT_EQ((*ledger)[1].amount, -20000000);
  EXPECT_EQ((*ledger)[2].type, "ADD_CAPITAL");

  // The opening, the sale and the closing each leave one drawer entry, newest first. The closing's
  // 100000 is the 21500000 expected less the 21400000 counted.
  Result<std::vector<LedgerEntry>> drawer = reports->DrawerLedger(admin_);
  ASSERT_TRUE(drawer.ok());
  ASSERT_EQ(drawer->size(), 3u);
  EXPECT_EQ((*drawer)[0].type, "SESSION_END");
  EXPECT_EQ((*drawer)[0].balance_after, 100000);  // what is missing from the drawer

  Result<std::optional<CashierSession>> current = sessions->Current(cashier_);
  ASSERT_TRUE(current.ok());
  // Once the shift is closed, Current answers with no session rather than with an error.
  EXPECT_FALSE(current->has_value());
  Result<std::vector<CashierSession>> history = reports->Sessions(admin_);
  ASSERT_TRUE(history.ok());
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].username, "kasir1");
}

// One cashier's shift is opened with 10000000 before the cases run, so the vault holds 40000000.
// No refused case may touch that shift's session row, its one drawer entry or the vault.
TEST_P(SessionsTest, RefusedOpeningsStoreNothing) {
  OpenShift(cashier_, 10000000);
  AuthContext second = NewCashier(admin_, "kasir2");
  // In the negative-count case, one 2000 and minus two 1000 total 0, which matches the amount 0,
  // so the sign alone must cause the refusal.
  struct Case {
    const char* name;
    AuthContext who;
    Money amount;
    std::string denoms;
    StatusCode code;
  } cases[] = {
      {"second open shift", cashier_, 100000, DenomsFor(100000), StatusCode::kConflict},
      {"more than the vault", second, 50000000, DenomsFor(50000000), StatusCode::kInvalid},
      {"total differs", second, 200000, DenomsFor(100000), StatusCode::kInvalid},
      {"not JSON", second, 100000, "seribu", StatusCode::kInvalid},
      {"an array", second, 100000, "[1000]", StatusCode::kInvalid},
      {"a fraction", second, 100000,
       R"({"100000":0,"50000":0,"20000":0,"10000":0,"5000":0,)"
       R"("2000":0,"1000":1.5,"500":0,"200":0,"100":0})",
       StatusCode::kInvalid},
      {"a negative count", second, 0,
       R"({"100000":0,"50000":0,"20000":0,"10000":0,"5000":0,)"
       R"("2000":1,"1000":-2,"500":0,"200":0,"100":0})",
       StatusCode::kInvalid},
      {"a value missing", second, 100000, R"({"1000":1})", StatusCode::kInvalid},
      {"an unknown value", second, 100000,
       R"({"100000":0,"50000":0,"20000":0,"10000":0,"5000":0,)"
       R"("2000":0,"1000":1,"500":0,"200":0,"75":0})",
       StatusCode::kInvalid},
      {"negative amount", second, -100000, DenomsFor(0), StatusCode::kInvalid},
  };
  int64_t t = admin_.tenant_id;
  for (const Case& c : cases) {
    // Names the case in any failure reported during this iteration.
    SCOPED_TRACE(c.name);
    Result<CashierSession> session = sessions->Open(c.who, c.amount, c.denoms);
    EXPECT_EQ(session.status().code(), c.code) << session.status().message();
    // The one session and the one drawer entry belong to the first shift; a refused opening must
    // add neither.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cashier_sessions WHERE tenant_id = $1", t), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cashier_transactions WHERE tenant_id = $1", t), 1);
    EXPECT_EQ(Count("SELECT balance FROM vaults WHERE tenant_id = $1", t), 40000000);
    EXPECT_EQ(VaultLedgerSum(), 40000000);
  }
}

TEST_P(SessionsTest, ClosingWithoutAShiftOrWithABadCountIsRefused) {
  // Closing with no open shift is a conflict, not a bad count.
  EXPECT_EQ(sessions->Close(cashier_, 0, DenomsFor(0)).status().code(), StatusCode::kConflict);
  OpenShift(cashier_, 10000000);
  // A count for 9000000 against a stated 10000000 is refused, and the shift stays open.
  EXPECT_EQ(sessions->Close(cashier_, 10000000, DenomsFor(9000000)).status().code(),
            StatusCode::kInvalid);
  Result<std::optional<CashierSession>> current = sessions->Current(cashier_);
  ASSERT_TRUE(current.ok());
  EXPECT_TRUE(current->has_value());
}

TEST_P(SessionsTest, DepositsMustBePositiveAndOnlyTheAdministratorMakesThem) {
  EXPECT_EQ(vault->Deposit(admin_, 0, "").status().code(), StatusCode::kInvalid);
  EXPECT_EQ(vault->Deposit(admin_, -100, "").status().code(), StatusCode::kInvalid);
  // The cashier is refused both the deposit and the ledger listing, yet may still read the
  // balance.
  EXPECT_EQ(vault->Deposit(cashier_, 100, "").status().code(), StatusCode::kForbidden);
  EXPECT_EQ(vault->Transactions(cashier_).status().code(), StatusCode::kForbidden);
  // No refused deposit changed the balance or added a ledger row: both stay at the starting
  // capital.
  EXPECT_EQ(*vault->Balance(cashier_), 50000000);
  EXPECT_EQ(VaultLedgerSum(), 50000000);
}

// Runs every test of this fixture once for each database engine.
INSTANTIATE_ON_BOTH_ENGINES(SessionsTest);

}  // namespace
}  // namespace dagamora::cloud
