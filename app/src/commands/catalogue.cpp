#include "commands/catalogue.h"

#include "commands/accent_commands.h"
#include "commands/inventory_commands.h"
#include "commands/vault_commands.h"
#include "ssh/ssh_commands.h"
#include "term/term_commands.h"
#include "vnc/vnc_commands.h"

CommandTable build_command_table()
{
    CommandTable table;
    register_inventory_commands(table);
    register_vault_commands(table);
    register_accent_commands(table);
    register_term_commands(table);
    register_ssh_commands(table);
    register_vnc_commands(table);
    return table;
}
