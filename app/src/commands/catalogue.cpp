/*
 * Builds the table of commands by passing one table through the register function of each
 * subsystem. The functions add their rows to it in turn, and the filled table is returned by
 * value, so the caller owns it. A new subsystem needs both its header and its call here; without
 * the call its commands do not get into this table.
 */
#include "commands/catalogue.h"

#include "commands/accent_commands.h"
#include "commands/backup_commands.h"
#include "commands/import_commands.h"
#include "commands/inventory_commands.h"
#include "commands/vault_commands.h"
#include "files/local_files_commands.h"
#include "rdp/rdp_commands.h"
#include "sftp/sftp_commands.h"
#include "ssh/key_file_commands.h"
#include "ssh/ssh_commands.h"
#include "term/serial_commands.h"
#include "term/telnet_commands.h"
#include "term/term_commands.h"
#include "vnc/vnc_commands.h"
#include "web/web_commands.h"

CommandTable build_command_table()
{
    CommandTable table;
    register_inventory_commands(table);
    register_vault_commands(table);
    register_accent_commands(table);
    register_term_commands(table);
    register_ssh_commands(table);
    register_web_commands(table);
    register_telnet_commands(table);
    register_serial_commands(table);
    register_key_file_commands(table);
    register_sftp_commands(table);
    register_backup_commands(table);
    register_local_files_commands(table);
    register_import_commands(table);
    register_rdp_commands(table);
    register_vnc_commands(table);
    return table;
}
