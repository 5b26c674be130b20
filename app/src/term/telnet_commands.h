/*
 * Declares the function that adds the Telnet command to the table.
 */
#pragma once

class CommandTable;

// telnet_open.
void register_telnet_commands(CommandTable& table);
