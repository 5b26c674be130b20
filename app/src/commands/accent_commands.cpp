/*
 * Registers the one command that answers the accent border colour as a JSON string, or null
 * without one.
 */
#include "commands/accent_commands.h"

#include "commands/accent_colour.h"
#include "commands/command_row.h"

void register_accent_commands(CommandTable& table)
{
    table.add(make_command("window_accent_border", CommandKind::Sync, []() -> CommandResult {
        return optional_string_reply(accent_border_colour(system_accent_setting()));
    }));
}
