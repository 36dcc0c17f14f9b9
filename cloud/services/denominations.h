// The denomination count text of a shift: a JSON object whose members are
// the ten note and coin values ("100000", "50000", "20000", "10000", "5000",
// "2000", "1000", "500", "200", "100") mapped to whole counts of 0 or more.
#pragma once

#include <string>

#include "backend/common/status.h"
#include "cloud/models/records.h"

namespace dagamora::cloud {

// kInvalid with a message unless `text` is such an object whose total is
// `amount`.
Status CheckDenominations(const std::string& text, Money amount);

}  // namespace dagamora::cloud
