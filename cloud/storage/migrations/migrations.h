// Versioned schema migrations of the cloud database, one list per engine.
//
// Each migration runs once, in order, inside one write transaction that also
// records its version in schema_migrations; a failure rolls the migration
// back and stops. On PostgreSQL an advisory lock keeps instances that start
// together from migrating twice.
#pragma once

#include <string>
#include <vector>

#include "cloud/storage/database.h"

namespace dagamora::cloud {

struct Migration {
  int version;
  std::string sql;
};

// The migrations of `engine`, oldest first.
std::vector<Migration> MigrationsFor(Engine engine);

// Applies the migrations the database has not had yet.
Status Migrate(Database& db);

}  // namespace dagamora::cloud
