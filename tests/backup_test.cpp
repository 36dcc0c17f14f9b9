/*
 * Tests BackupService against a real store on disk. Each test builds a Store fixture and points
 * the service at a backups folder, with a count of copies to keep and a fixed clock. It then calls
 * PerformBackup and inspects the folder listing and the copies through SQLite. The fixed clock
 * makes every copy name predictable: offset zero gives pos_backup_20250131_164502.db, so two
 * backups in one second share a name. VaultOf opens a copy read-only, requires a clean integrity
 * check, and returns the vault balance next to the sum of its ledger.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backend/services/backup_service.h"
#include "tests/support/fixed_time.h"
#include "tests/support/store_fixture.h"

namespace dagamora {
namespace {

namespace fs = std::filesystem;
using testing::kAdmin;
using testing::Store;

// 2025-01-31 16:45:02 in the host's zone, plus `seconds`.
BackupService::Clock FixedClock(int seconds = 0) {
  // seconds is captured by value, so every call returns the same instant. FixedClock(i) in the
  // concurrency test therefore gives each of its eight copies a distinct second, and so a distinct
  // name.
  return [seconds] {
    // mktime reads the fields as local time, so the result is 16:45:02 on the host's clock
    // whatever its zone.
    std::tm local = testing::CalendarTime(2025, 1, 31, 16, 45, 2 + seconds);
    return std::mktime(&local);
  };
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  // Directory order is unspecified, so the names are sorted before they are compared.
  // Subdirectories such as folder.db appear in the list too.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Touch(const std::string& path, int age_hours) {
  std::ofstream(path) << "old";
  // Backdates the modification time by age_hours, so the retention rule sees a known order of ages
  // regardless of how fast the test runs.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(age_hours));
}

// The vault read from a copy: its balance and the sum of its ledger.
std::pair<double, double> VaultOf(const std::string& path) {
  sqlite3* conn = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto number = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
    // -1 stands for a query that returned no row.
    double value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_double(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return value;
  };
  sqlite3_stmt* check = nullptr;
  // integrity_check answers with a single row reading "ok" when the file is sound; any other first
  // row fails the expectation below.
  sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &check, nullptr);
  sqlite3_step(check);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << path;
  sqlite3_finalize(check);
  auto result = std::make_pair(number("SELECT balance FROM vault WHERE id = 1"),
                               number("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions"));
  sqlite3_close(conn);
  return result;
}

TEST(BackupTest, KeepsTheNewestCopiesByModificationTime) {
  Store store;
  std::string dir = store.dir.File("backups");
  // A directory named like a copy; the expected listing still holds it, so retention neither
  // removes nor counts directories.
  fs::create_directories(dir + "/folder.db");
  // Names sort the other way round from their ages: the clean-up must go by time.
  Touch(dir + "/pos_backup_20990101_000000.db", 30);
  Touch(dir + "/pos_backup_20980101_000000.db", 20);
  Touch(dir + "/other.db", 10);
  Touch(dir + "/notes.txt", 40);
  Touch(dir + "/archive.DB", 50);  // not ".db": no copy

  // With a keep count of 3, the candidates are the four regular .db files: the new copy (0 h),
  // other.db (10 h), the 2098 file (20 h) and the 2099 file (30 h). Only the 2099 file, the
  // oldest, disappears, even though its name sorts last. other.db is treated as a copy, while
  // notes.txt and archive.DB are left alone.
  BackupService backup(store.path(), dir, 3, FixedClock());
  ASSERT_TRUE(backup.PerformBackup().ok());
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"archive.DB", "folder.db", "notes.txt",
                                                  "other.db", "pos_backup_20250131_164502.db",
                                                  "pos_backup_20980101_000000.db"}));
}

TEST(BackupTest, OutcomesOfOneBackup) {
  struct Case {
    const char* name;
    // arrange receives the store and references to the database path and the folder, and may
    // replace either before the service is built from them.
    std::function<void(Store&, std::string&, std::string&)> arrange;  // may change db and dir
    const char* error_prefix;                                         // nullptr: success
  } cases[] = {
      {"folder created with its parents",
       [](Store& s, std::string&, std::string& dir) { dir = s.dir.File("a/b/c"); }, nullptr},
      {"database file missing",
       [](Store& s, std::string& db, std::string&) { db = s.dir.File("nothing.db"); },
       "file database tidak ditemukan: "},
      {"folder cannot be created",
       [](Store& s, std::string&, std::string& dir) {
         // A regular file stands where a folder must be created, so creating plain/backups beneath
         // it fails.
         std::ofstream(s.dir.File("plain")) << "x";
         dir = s.dir.File("plain/backups");
       },
       "gagal membuat folder backup: "},
      {"copy cannot be written",
       [](Store& s, std::string&, std::string& dir) {
         // A non-empty directory occupies the exact name the fixed clock will choose, so writing
         // the copy there fails.
         fs::create_directories(dir + "/pos_backup_20250131_164502.db/inside");
       },
       "gagal menyalin file database: "},
  };
  for (const auto& c : cases) {
    Store store;
    std::string db = store.path();
    std::string dir = store.dir.File("backups");
    c.arrange(store, db, dir);
    Status s = BackupService(db, dir, 3, FixedClock()).PerformBackup();
    if (c.error_prefix == nullptr) {
      ASSERT_TRUE(s.ok()) << c.name << ": " << s.message();
      EXPECT_EQ(Names(dir), std::vector<std::string>{"pos_backup_20250131_164502.db"}) << c.name;
    } else {
      // rfind(prefix, 0) == 0 is a starts-with test; the next line also requires text after the
      // prefix, meaning a reason was appended.
      EXPECT_EQ(s.message().rfind(c.error_prefix, 0), 0u) << c.name << ": " << s.message();
      EXPECT_GT(s.message().size(), std::string(c.error_prefix).size()) << c.name;
    }
  }
}

TEST(BackupTest, TwoBackupsInOneSecondLeaveOneCopyOfTheLatestState) {
  Store store;
  std::string dir = store.dir.File("backups");
  BackupService backup(store.path(), dir, 3, FixedClock());
  // The balance is 1000 at the first copy and 3000 at the second. Both copies get the same name in
  // the same second, and the one file left must hold the later state.
  ASSERT_TRUE(store.vault.AddCapital(1000, kAdmin, "x").ok());
  ASSERT_TRUE(backup.PerformBackup().ok());
  ASSERT_TRUE(store.vault.AddCapital(2000, kAdmin, "x").ok());
  ASSERT_TRUE(backup.PerformBackup().ok());
  EXPECT_EQ(Names(dir), std::vector<std::string>{"pos_backup_20250131_164502.db"});
  EXPECT_EQ(VaultOf(dir + "/pos_backup_20250131_164502.db").first, 3000);
}

// The live file runs with a write-ahead log; a copy is one file that opens
// on its own, with no log that would have to travel beside it.
TEST(BackupTest, ACopyIsOneSelfContainedFile) {
  Store store;
  std::string dir = store.dir.File("backups");
  std::string copy = dir + "/pos_backup_20250131_164502.db";
  ASSERT_TRUE(store.vault.AddCapital(1000, kAdmin, "x").ok());
  ASSERT_TRUE(BackupService(store.path(), dir, 3, FixedClock()).PerformBackup().ok());

  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(conn, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The copy's journal mode is delete rather than WAL, so it opens without a -wal file beside it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "delete");
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  EXPECT_EQ(VaultOf(copy), std::make_pair(1000.0, 1000.0));
  // The listing holds only the .db file, so no -wal or -shm sidecar was left in the folder.
  EXPECT_EQ(Names(dir), std::vector<std::string>{"pos_backup_20250131_164502.db"});
  // A copy holds what the store holds: this account's alone.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Copies taken while money moves are each one consistent state: the vault
// balance equals the sum of its ledger in every copy.
TEST(BackupTest, CopiesTakenDuringWritesAreConsistent) {
  Store store;
  std::string dir = store.dir.File("backups");
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  // Deposits 1000 about every 2 ms while the main thread takes copies, so backups run while writes
  // are in progress.
  std::thread writer([&] {
    while (writing) {
      if (!store.vault.AddCapital(1000, kAdmin, "x").ok()) ++failures;
      // A till's pace, not a tight loop that leaves a reader no gap at all.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  constexpr int kCopies = 8;
  for (int i = 0; i < kCopies; ++i) {
    // The keep count equals kCopies, so none of the eight copies is removed. FixedClock(i) gives
    // each copy its own second and therefore its own file.
    ASSERT_TRUE(BackupService(store.path(), dir, kCopies, FixedClock(i)).PerformBackup().ok());
  }
  writing = false;
  writer.join();
  // Every deposit must succeed; a backup must not make a concurrent write fail.
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(Names(dir).size(), static_cast<size_t>(kCopies));
  for (const std::string& name : Names(dir)) {
    auto [balance, ledger] = VaultOf(dir + "/" + name);
    // A copy taken between the balance update and its ledger row would show the two values apart.
    EXPECT_EQ(balance, ledger) << name;
  }
}

}  // namespace
}  // namespace dagamora
