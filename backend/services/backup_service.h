// Copies of the local database into a folder that keeps only the newest ones.
//
// A copy is a consistent snapshot taken through the database layer
// (Database::BackupTo): one read snapshot, synced to disk before it counts.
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
  // <reason>". Logs "Backup berhasil dibuat: <path>" on success.
  Status PerformBackup();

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
