/*
 * Declares the step that adds the accent command to a table.
 */
#pragma once

class CommandTable;

void register_accent_commands(CommandTable& table);
