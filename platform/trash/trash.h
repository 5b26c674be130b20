#pragma once

#include "error/result.h"

#include <string>

// Moves one file or folder to the desktop's trash (freedesktop trash through GIO). Never deletes
// permanently: where no trash can take the item, it fails and the item stays. The error is Io with
// the German meaning of GIO's error code.
Result<void> trash_path(std::string const& path);
