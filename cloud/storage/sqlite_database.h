// The SQLite engine of the database interface (see database.h).
#pragma once

#include <memory>
#include <string>

#include "cloud/storage/database.h"

namespace dagamora::cloud {

// Opens (creating when absent) the SQLite file at `path`, in WAL mode.
Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path);

}  // namespace dagamora::cloud
