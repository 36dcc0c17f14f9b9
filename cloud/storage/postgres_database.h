// The PostgreSQL engine of the database interface (see database.h), on libpq.
#pragma once

#include <memory>
#include <string>

#include "cloud/storage/database.h"

namespace dagamora::cloud {

// Connects to the libpq URL `url` ("postgresql://..."), keeping a pool of up
// to eight connections.
Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url);

}  // namespace dagamora::cloud
