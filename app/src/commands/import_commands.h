#pragma once

#include "commands/command_error.h"
#include "import/royal_import.h"

#include <expected>
#include <string>
#include <vector>

class AppState;
class CommandTable;

// The objects of the Royal TS document at `path`. The file is read whole, but never more than the
// import's size cap, so a device or a pipe cannot run on; a read failure is "{path}: {reason}".
std::expected<std::vector<RoyalObject>, CommandError> load_royal_objects(std::string const& path);

// The import command's body: vault check, document, then the whole write under the store mutex.
std::expected<ImportResult, CommandError> run_royal_import(AppState& state, std::string const& path,
    std::optional<std::string> const& tenant_id, std::optional<std::string> const& credential_id);

void register_import_commands(CommandTable& table);
