/*
 * Declares the step that adds the backup commands to a table.
 */
#pragma once

class CommandTable;

void register_backup_commands(CommandTable& table);
