#include "ssh/ssh_commands.h"

#include "commands/command_row.h"
#include "ssh/host_key_prompt.h"

namespace {

CommandResult ssh_hostkey_answer(HostKeyPrompts& prompts, std::string session_id, bool accept)
{
    answer_host_key_prompt(prompts, session_id, accept);
    return unit_reply();
}

} // namespace

void register_ssh_commands(CommandTable& table)
{
    table.add(make_command("ssh_hostkey_answer", CommandKind::Sync, ssh_hostkey_answer,
        param::managed<&App::host_key_prompts>(), param::text("sessionId"), param::flag("accept")));
}
