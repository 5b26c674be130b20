/*
 * Declares the hook that puts the serial commands into the table.
 */
#pragma once

class CommandTable;

// serial_open, serial_ports.
void register_serial_commands(CommandTable& table);
