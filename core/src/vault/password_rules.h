#pragma once

#include "error/result.h"

#include <string_view>

// A new master password needs at least 8 Unicode code points (not bytes, not UTF-16 units). A shorter
// one gives an Invalid error with the ready message. The text is valid UTF-8, as the bridge delivers it.
Result<void> vault_check_new_password(std::string_view password);
