/*
 * Declares the function that adds the SSH commands to a table.
 */
#pragma once

class CommandTable;

// ssh_open, ssh_hostkey_answer.
void register_ssh_commands(CommandTable& table);
