// The database interface on both engines: parameters, errors, transactions,
// migrations and concurrent writers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cloud/storage/database.h"
#include "cloud/storage/migrations/migrations.h"
#include "cloud/tests/support/test_database.h"

namespace dagamora::cloud {
namespace {

using testing::EngineTest;

// Tests run on the engine chosen by the test parameter, reached through db().
class StorageTest : public EngineTest {
 protected:
  // $1 fills both name and slug, and created_at is fixed at 1. Slugs are unique, as the conflict
  // test shows.
  Status AddTenant(Transaction& tx, const std::string& slug) {
    return tx.Exec("INSERT INTO tenants (name, slug, created_at) VALUES ($1, $1, $2)",
                   {slug, int64_t{1}});
  }
};

// Parameters bind by number, not by position: $2 goes to name and $1 to slug. The query then uses
// $4 twice and selects the NULL $2 and the -5 $3 back as columns 4 and 5.
TEST_P(StorageTest, NumberedParametersBindValuesNullsAndRepeats) {
  Status status = RunInTransaction(db(), [&](Transaction& tx) -> Status {
    Result<int64_t> id = tx.Insert(
        "INSERT INTO tenants (name, slug, address, created_at) VALUES ($2, $1, $3, $4) RETURNING "
        "id",
        {"toko-a", "Toko A", "Jl. Mawar 1", int64_t{1700000000}});
    if (!id.ok()) return id.status();
    // name <> $4 holds because 'Toko A' differs from 'toko-a', so exactly one row comes back.
    Result<Rows> rows = tx.Query(
        "SELECT id, name, slug, created_at, $2, $3 FROM tenants WHERE id = $1 AND slug = $4 "
        "AND name <> $4",
        {*id, nullptr, int64_t{-5}, "toko-a"});
    if (!rows.ok()) return rows.status();
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->Int(0, 0), *id);
    EXPECT_EQ(rows->Text(0, 1), "Toko A");
    EXPECT_EQ(rows->Int(0, 3), 1700000000);
    // A bound nullptr reads back as NULL, and OptInt turns it into an empty optional.
    EXPECT_TRUE(rows->IsNull(0, 4));
    EXPECT_EQ(rows->OptInt(0, 4), std::nullopt);
    EXPECT_EQ(rows->Int(0, 5), -5);
    return Status::Ok();
  });
  ASSERT_TRUE(status.ok()) << status.message();
}

TEST_P(StorageTest, UniqueViolationIsAConflict) {
  Status status = RunInTransaction(db(), [&](Transaction& tx) -> Status {
    // RETURN_IF_ERROR passes on the first failure. Here the second insert breaks the unique slug,
    // and its error becomes the unit's status.
    RETURN_IF_ERROR(AddTenant(tx, "toko-a"));
    return AddTenant(tx, "toko-a");
  });
  EXPECT_EQ(status.code(), StatusCode::kConflict) << status.message();
  // The failed unit rolled back as a whole.
  Transaction tx(db(), TxMode::kRead);
  ASSERT_TRUE(tx.Begin().ok());
  Result<Rows> rows = tx.Query("SELECT COUNT(*) FROM tenants");
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  EXPECT_EQ(rows->Int(0, 0), 0);
}

TEST_P(StorageTest, UncommittedTransactionRollsBackAndCommittedStays) {
  {
    // Leaving this scope without Commit must roll the insert back.
    Transaction tx(db());
    ASSERT_TRUE(tx.Begin().ok());
    ASSERT_TRUE(AddTenant(tx, "lost").ok());
  }
  {
    Transaction tx(db());
    ASSERT_TRUE(tx.Begin().ok());
    ASSERT_TRUE(AddTenant(tx, "kept").ok());
    ASSERT_TRUE(tx.Commit().ok());
  }
  Transaction tx(db(), TxMode::kRead);
  ASSERT_TRUE(tx.Begin().ok());
  Result<Rows> rows = tx.Query("SELECT slug FROM tenants ORDER BY slug");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->Text(0, 0), "kept");
}

TEST_P(StorageTest, StatementsOutsideABegunTransactionAreRefused) {
  Transaction tx(db());
  // Begin was never called, so both the statement and the commit must fail.
  EXPECT_FALSE(tx.Exec("SELECT 1").ok());
  EXPECT_FALSE(tx.Commit().ok());
}

TEST_P(StorageTest, OnlyOneOpenShiftPerUser) {
  // Each call inserts an OPEN session for the given user in its own committed unit.
  auto open = [&](int64_t user) {
    return RunInTransaction(db(), [&](Transaction& tx) {
      return tx.Exec(
          "INSERT INTO cashier_sessions (tenant_id, user_id, status, start_time, start_amount, "
          "start_denoms) VALUES (1, $1, 'OPEN', 1, 0, '{}')",
          {user});
    });
  };
  ASSERT_TRUE(open(7).ok());
  // A second OPEN row for user 7 breaks a uniqueness rule and maps to kConflict. User 8 is
  // unaffected, and once user 7's row is CLOSED a new OPEN one is accepted.
  EXPECT_EQ(open(7).code(), StatusCode::kConflict);
  EXPECT_TRUE(open(8).ok());
  ASSERT_TRUE(RunInTransaction(db(), [&](Transaction& tx) {
                return tx.Exec("UPDATE cashier_sessions SET status = 'CLOSED' WHERE user_id = 7");
              }).ok());
  EXPECT_TRUE(open(7).ok());
}

TEST_P(StorageTest, MigrationsRunOnceAndAgainIsHarmless) {
  // Running Migrate must not record any version twice: the row count equals the engine's migration
  // list, and the lowest version is 1.
  ASSERT_TRUE(Migrate(db()).ok());
  Transaction tx(db(), TxMode::kRead);
  ASSERT_TRUE(tx.Begin().ok());
  Result<Rows> rows = tx.Query("SELECT version FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), MigrationsFor(GetParam()).size());
  EXPECT_EQ(rows->Int(0, 0), 1);
}

TEST_P(StorageTest, ConcurrentWritersNeitherFailNorLoseUpdates) {
  ASSERT_TRUE(RunInTransaction(db(), [&](Transaction& tx) {
                return tx.Exec(
                    "INSERT INTO vaults (tenant_id, balance, updated_at) VALUES (1, 0, 0)");
              }).ok());
  // 8 threads each add 1 twenty-five times, so all 200 commits must land.
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // Read, then write what was read plus one: a lost update shows.
        Status status = RunInTransaction(db(), [&](Transaction& tx) -> Status {
          // The balance is read through an UPDATE that changes nothing. The reading statement is
          // therefore already a write on the row, so two competing units cannot both read the same
          // old balance before either writes.
          Result<Rows> rows = tx.Query(
              "UPDATE vaults SET updated_at = updated_at WHERE tenant_id = 1 RETURNING balance");
          if (!rows.ok()) return rows.status();
          return tx.Exec("UPDATE vaults SET balance = $1 WHERE tenant_id = 1",
                         {rows->Int(0, 0) + 1});
        });
        // failures is shared by all threads, hence atomic; every unit that gives up is counted.
        if (!status.ok()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  Transaction tx(db(), TxMode::kRead);
  ASSERT_TRUE(tx.Begin().ok());
  Result<Rows> rows = tx.Query("SELECT balance FROM vaults WHERE tenant_id = 1");
  ASSERT_TRUE(rows.ok());
  // A total below 200 would mean that one unit wrote over another unit's increment.
  EXPECT_EQ(rows->Int(0, 0), kThreads * kEach);
}

TEST(StorageOpenTest, UnknownSchemeAndBadPathAreErrors) {
  // An unsupported scheme and a file path inside a missing folder must both fail to open.
  EXPECT_FALSE(Database::Open("mysql://x").ok());
  EXPECT_FALSE(Database::Open("sqlite:/nonexistent-folder/x/cloud.db").ok());
}

INSTANTIATE_ON_BOTH_ENGINES(StorageTest);

}  // namespace
}  // namespace dagamora::cloud
