#pragma once

class CommandTable;

// local_places, local_list, local_stat, local_mkdir, local_rename, local_delete, local_parent,
// local_temp_dir.
void register_local_files_commands(CommandTable& table);
