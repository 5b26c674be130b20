/*
 * Declares how the VNC commands get into the command table.
 */
#pragma once

#include "commands/command_table.h"

void register_vnc_commands(CommandTable& table);
