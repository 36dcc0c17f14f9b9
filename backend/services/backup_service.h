// Copies of the local database into a folder that keeps only the newest ones.
//
// A copy is a consistent snapshot: it is taken with SQLite's online backup in
// one step, under one read lock, so no write commits into the file while it
// is copied, and the copy is synced to disk before it counts. Writers meanwhile
// wait (the pool's busy timeout) rather than fail.
//
// Not built at start in this edition (the host works against the cloud
// service); the API answers "backup lokal nonaktif untuk mode online" instead.
// Safe for concurrent use; two backups in the same second write the same file.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "backend/common/status.h"

namespace dagamora {

class BackupService {
 public:
  using Clock = std::function<std::time_t()>;

  BackupService(
      std::string db_path, std::string backup_dir, int max_backups,
      Clock clock = [] { return std::time(nullptr); })
      : db_path_(std::move(db_path)),
        backup_dir_(std::move(backup_dir)),
        max_backups_(max_backups),
        clock_(std::move(clock)) {}

  // Writes <backup_dir>/pos_backup_YYYYMMDD_HHMMSS.db (local time), creating
  // the folder with its parents, then deletes the oldest *.db files beyond
  // max_backups. Errors: "gagal membuat folder backup: <reason>", "file
  // database tidak ditemukan: <path>", "gagal menyalin file database:
  // <reason>". Prints "Backup berhasil dibuat: <path>" on success.
  Status PerformBackup();

  // Copies the database at `source` into `target` (replaced if it exists)
  // as a consistent snapshot, synced to disk.
  static Status CopyFile(const std::string& source, const std::string& target);

  // Keeps the newest max_backups "*.db" files of the folder by modification
  // time. Never fails: unreadable entries and failed deletions are skipped.
  void CleanupOldBackups();

 private:
  std::string db_path_;
  std::string backup_dir_;
  int max_backups_;
  Clock clock_;
};

}  // namespace dagamora
