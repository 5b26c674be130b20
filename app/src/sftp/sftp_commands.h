/*
 * Offers the one call that puts the SFTP commands into a command table.
 */
#pragma once

#include "commands/command_table.h"

void register_sftp_commands(CommandTable& table);
