// The cell count a legacy XLS workbook declares, read without libfreexl.
//
// libfreexl allocates rows × columns cells for every sheet's declared used
// range (its DIMENSION record) as soon as it opens a file, even for its
// "info" open, so a 10 KB crafted file could claim hundreds of megabytes per
// sheet. This reads the compound file's directory, finds the workbook stream
// and adds up the DIMENSION records, so the import can refuse such a file
// before libfreexl sees it. Internal to cloud/import; pure and thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/common/status.h"

namespace dagamora::cloud {

// Sum over the workbook's DIMENSION records of rows × columns. An error when
// the file is no readable compound file holding a workbook stream.
Result<uint64_t> DeclaredXlsCells(std::string_view file);

}  // namespace dagamora::cloud
