#pragma once

#include "commands/command_error.h"

#include <expected>
#include <span>
#include <string>
#include <string_view>

// A path with a NUL byte would reach the system cut short at it, so that another file is touched: every
// path argument, local or remote, is refused before anything is done with it.
std::expected<void, CommandError> refuse_nul_path(std::string_view path);
std::expected<void, CommandError> refuse_nul_paths(std::span<std::string const> paths);
