#pragma once

#include "error/result.h"

#include <filesystem>

// Makes `folder` private to this user before anything writes into it: a missing folder is created
// 0700 with its missing parents, and an existing one that this user owns loses every group and other
// permission. A folder of another user is left as it is. An empty path is the working directory.
Result<void> prepare_private_folder(std::filesystem::path const& folder);

// The folder inside the data folder where WebKit keeps the web views' own data and caches.
std::filesystem::path web_data_folder(std::filesystem::path const& data_dir);
