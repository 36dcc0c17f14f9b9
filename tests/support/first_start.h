// The database the program's first start leaves in <working_dir>/database:
// InitDB, then the users service's first accounts, as the entry does it.
#pragma once

#include <memory>
#include <string>

#include "backend/database/init_db.h"
#include "backend/repository/user_repository.h"
#include "backend/services/user_service.h"

namespace dagamora::testing {

inline Result<std::shared_ptr<Database>> FirstStart(const std::string& working_dir) {
  Result<std::shared_ptr<Database>> db = InitDB(working_dir);
  if (!db.ok()) return db;
  UserRepository users(*db);
  UserService(users).CreateFirstAccounts(working_dir + "/" + kDatabaseFolder);
  return db;
}

}  // namespace dagamora::testing
