/*
 * Declares one registration function; CommandTable is only forward-declared, since a reference
 * needs no definition.
 */
#pragma once

class CommandTable;

void register_inventory_commands(CommandTable& table);
