#include "backend/services/backup_service.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/database/database.h"

namespace fs = std::filesystem;

namespace dagamora {
namespace {

// Closes a connection on every path.
struct ConnectionGuard {
  sqlite3* conn = nullptr;
  ~ConnectionGuard() { sqlite3_close_v2(conn); }
};

Status OpenConnection(const std::string& path, int flags, ConnectionGuard& guard) {
  int rc = sqlite3_open_v2(path.c_str(), &guard.conn, flags, nullptr);
  if (rc != SQLITE_OK) {
    return guard.conn ? SqliteError(guard.conn) : Status::Error(sqlite3_errstr(rc));
  }
  return Status::Ok();
}

}  // namespace

Status BackupService::CopyFile(const std::string& source, const std::string& target) {
  ConnectionGuard from;
  RETURN_IF_ERROR(OpenConnection(source, SQLITE_OPEN_READONLY, from));
  // Writers hold their lock for milliseconds; waiting beats failing the backup.
  sqlite3_busy_timeout(from.conn, 5000);

  // The target is emptied first, as a fresh copy: whatever was there (an
  // earlier copy of the same second, or a file that is no database) goes.
  // A log left beside an earlier copy of that name would be replayed into
  // this one when it is opened, so it goes too.
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(target + suffix, ignored);
  // A copy holds what the store holds: only this account may read it. SQLite
  // keeps the mode of a file that exists and gives its journal the same.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ConnectionGuard to;
  RETURN_IF_ERROR(OpenConnection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, to));
  // Full sync: the copy is on the disk when the backup reports success.
  sqlite3_exec(to.conn, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);

  sqlite3_backup* backup = sqlite3_backup_init(to.conn, "main", from.conn, "main");
  if (backup == nullptr) return SqliteError(to.conn);
  // One step of every page: the whole copy is made under a single read lock,
  // so it is one consistent state of the database.
  // A writer holding the lock past the busy timeout is retried for a while
  // longer, but not for ever.
  int rc;
  for (int tries = 0;
       ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) &&
       tries < 100;
       ++tries) {
    sqlite3_sleep(100);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    return Status::Error(sqlite3_errcode(to.conn) != SQLITE_OK ? sqlite3_errmsg(to.conn)
                                                               : sqlite3_errstr(rc));
  }
  // The pages carry the live file's write-ahead-log mode; a copy is one
  // self-contained file, so it is switched back to a rollback journal.
  if (sqlite3_exec(to.conn, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return SqliteError(to.conn);
  }
  return Status::Ok();
}

Status BackupService::PerformBackup() {
  std::error_code error;
  bool created = fs::create_directories(backup_dir_, error);
  if (error) return Status::Error("gagal membuat folder backup: " + error.message());
  if (created) ::chmod(backup_dir_.c_str(), 0700);

  if (!fs::exists(db_path_, error)) {
    return Status::Error("file database tidak ditemukan: " + db_path_);
  }

  std::time_t now = clock_();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  std::string target =
      (fs::path(backup_dir_) / ("pos_backup_" + std::string(stamp) + ".db")).string();

  Status copied = CopyFile(db_path_, target);
  if (!copied.ok()) return copied.Wrap("gagal menyalin file database: ");

  CleanupOldBackups();
  std::printf("Backup berhasil dibuat: %s\n", target.c_str());
  std::fflush(stdout);
  return Status::Ok();
}

void BackupService::CleanupOldBackups() {
  std::error_code error;
  fs::directory_iterator it(backup_dir_, error);
  if (error) return;
  std::vector<std::pair<fs::file_time_type, fs::path>> candidates;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *it;
    std::error_code entry_error;
    if (entry.is_directory(entry_error) || entry.path().extension() != ".db") continue;
    // An entry that vanished or cannot be read is no candidate: deleting a
    // file whose age is unknown could remove the newest copy.
    fs::file_time_type modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    candidates.emplace_back(modified, entry.path());
  }
  if (max_backups_ < 0 || candidates.size() <= static_cast<size_t>(max_backups_)) return;
  std::sort(candidates.begin(), candidates.end());
  size_t excess = candidates.size() - static_cast<size_t>(max_backups_);
  for (size_t i = 0; i < excess; ++i) fs::remove(candidates[i].second, error);
}

}  // namespace dagamora
