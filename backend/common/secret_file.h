// Files that hold secrets (generated passwords): readable only by the owner
// of the process, never written through a symbolic link, and on the disk when
// the call returns.
#pragma once

#include <string>

#include "backend/common/status.h"

namespace dagamora {

enum class SecretWrite {
  kCreateNew,  // fails when the file exists (two writers: one wins)
  kReplace,    // empties an existing file first
  kAppend,     // adds to the end, creating the file when absent
};

// Writes `text` to `path` with mode 0600 (an existing file is narrowed to
// 0600 too) and syncs it. Errors read "<path>: <system's reason>".
Status WriteSecretFile(const std::string& path, const std::string& text, SecretWrite how);

}  // namespace dagamora
