/*
 * Declares the function through which web commands reach a command table.
 */
#pragma once

#include "commands/command_table.h"

void register_web_commands(CommandTable& table);
