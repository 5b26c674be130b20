#pragma once

class CommandTable;

// ssh_hostkey_answer.
void register_ssh_commands(CommandTable& table);
