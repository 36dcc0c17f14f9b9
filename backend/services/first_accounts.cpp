// UserService::CreateFirstAccounts: the two accounts of a new database.

#include "backend/common/log.h"
#include "backend/common/secret_file.h"
#include "backend/platform/crypto/password_hasher.h"
#include "backend/platform/crypto/secure_random.h"
#include "backend/services/user_service.h"

namespace dagamora {
namespace {

constexpr const char* kInitialPasswordsFile = "initial-passwords.txt";
constexpr size_t kInitialPasswordLength = 12;

// Writes the two first-start passwords to a file only the owner can read.
Status WriteInitialPasswords(const std::string& path, const std::string& admin,
                             const std::string& kasir) {
  return WriteSecretFile(path,
                         "Dagamora Desktop: initial passwords of the local accounts.\n"
                         "Sign in, change both passwords, then delete this file.\n\n"
                         "admin: " +
                             admin + "\nkasir: " + kasir + "\n",
                         SecretWrite::kReplace);
}

}  // namespace

void UserService::CreateFirstAccounts(const std::string& folder) {
  Result<std::vector<User>> existing = users_.GetAllUsers();
  if (!existing.ok() || !existing->empty()) return;
  Result<std::string> admin = RandomAlphanumeric(kInitialPasswordLength);
  Result<std::string> kasir = RandomAlphanumeric(kInitialPasswordLength);
  if (!admin.ok() || !kasir.ok()) return;
  Result<std::string> admin_hash = HashPassword(*admin);
  Result<std::string> kasir_hash = HashPassword(*kasir);
  if (!admin_hash.ok() || !kasir_hash.ok()) return;
  std::string path = folder + "/" + kInitialPasswordsFile;
  Status written = WriteInitialPasswords(path, *admin, *kasir);
  if (!written.ok()) {
    LogLine("Could not write the initial passwords, users not created: " + written.message());
    return;
  }
  Result<Transaction> tx = users_.Begin();
  if (!tx.ok()) return;
  User first_admin;
  first_admin.username = "admin";
  first_admin.password = *admin_hash;
  first_admin.role = "admin";
  User first_kasir;
  first_kasir.username = "kasir";
  first_kasir.password = *kasir_hash;
  first_kasir.role = "kasir";
  if (users_.Create(first_admin, &*tx).ok() && users_.Create(first_kasir, &*tx).ok() &&
      tx->Commit().ok()) {
    LogLine("Initial passwords of the users admin and kasir written to " + path +
            "; change them after the first sign-in");
  }
}

}  // namespace dagamora
