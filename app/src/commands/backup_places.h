#pragma once

#include "error/result.h"

#include <filesystem>
#include <optional>
#include <string>

// Where the backup commands put their files.

// The documents folder the file picker offers as "Dokumente", else "Documents" in the home folder;
// none without a home folder.
std::optional<std::filesystem::path> documents_folder();
// The program's private temporary folder, for inspection copies.
Result<std::filesystem::path> inspection_folder();
// Eight hexadecimal digits for a new file name.
std::string file_token();
