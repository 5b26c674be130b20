#pragma once

#include "error/result.h"

#include <string_view>

// Hands addresses and files to the desktop's default handlers. Never runs a program it is given and
// never runs an executable file. UI thread.

// Only http, https, mailto and tel addresses.
bool opener_url_allowed(std::string_view url);
Result<void> opener_open_url(std::string_view url);

// An absolute path to an existing file or folder. Refused: files with an exec bit, and files whose
// content type is a program the desktop would run (native programs, scripts, desktop entries, Windows
// programs, Java archives).
Result<void> opener_check_path(std::string_view path);
Result<void> opener_open_path(std::string_view path);
// Shows the item in the file manager (its containing folder when the desktop offers no better way).
Result<void> opener_reveal_item(std::string_view path);
