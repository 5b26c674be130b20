#pragma once

#include "commands/command_table.h"

// Every command of the program: one registration per subsystem.
CommandTable build_command_table();
