/*
 * Declares the function that registers the vault commands in a CommandTable.
 */
#pragma once

class CommandTable;

void register_vault_commands(CommandTable& table);
