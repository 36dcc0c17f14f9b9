// The demo store of `--demo`: "toko-demo" with an administrator and a
// cashier (generated passwords appended to the data folder's 0600 password
// file), about thirty minimarket products with barcodes and stock, a
// finished setup and vault capital, so a new user can sign in and sell.
//
// Created once: when "toko-demo" already exists nothing is done, also when
// several instances start together (registration's unique store ID decides).
#pragma once

#include <string>

#include "backend/common/status.h"
#include "cloud/services/services.h"

namespace dagamora::cloud {

inline constexpr const char* kDemoStoreId = "toko-demo";

Status EnsureDemoStore(Services& services, const std::string& data_dir);

}  // namespace dagamora::cloud
