#pragma once

class CommandTable;

// ssh_key_files, ssh_key_read.
void register_key_file_commands(CommandTable& table);
