#pragma once

#include "commands/command_table.h"

// rdp_open, rdp_close and the view commands that place, show, focus, resize and cut out the host.
void register_rdp_commands(CommandTable& table);
