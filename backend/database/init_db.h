// Prepares the local database at start: folder, file, schema, migrations and
// the rows an empty database receives (settings, categories, sample products,
// the vault). The first accounts are not among them: the entry asks the users
// service for them once the database is ready.
#pragma once

#include <memory>
#include <string>

#include "backend/common/status.h"
#include "backend/database/database.h"

namespace dagamora {

inline constexpr const char* kDatabaseFolder = "database";
inline constexpr const char* kDatabaseFile = "pos.db";

// Opens <working_dir>/database/pos.db and brings it to the current schema.
// The error text is the fatal log line ("Failed to connect to database: ...",
// "Failed to create tables: ..."); the caller ends the process with it.
Result<std::shared_ptr<Database>> InitDB(const std::string& working_dir = ".");

}  // namespace dagamora
