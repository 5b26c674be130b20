#pragma once

#include "commands/command_result.h"

#include <string>

class App;

// Replaces the live database with the backup at `path` while the program runs. Answers the path of
// the safety copy of the previous data, or "" when the previous database held no vault.
CommandResult backup_restore(App& app, std::string path);
