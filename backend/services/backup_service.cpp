#include "backend/services/backup_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/common/log.h"
#include "backend/database/database.h"

namespace fs = std::filesystem;

namespace dagamora {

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

  Result<std::shared_ptr<Database>> live = Database::Open(db_path_);
  if (!live.ok()) return live.status().Wrap("gagal menyalin file database: ");
  Status copied = (*live)->BackupTo(target);
  if (!copied.ok()) return copied.Wrap("gagal menyalin file database: ");

  CleanupOldBackups();
  LogLine("Backup berhasil dibuat: " + target);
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
