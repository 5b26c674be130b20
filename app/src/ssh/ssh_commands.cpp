/*
 * Provides two commands for SSH sessions. ssh_open resolves a stored connection, registers the
 * terminal input and hands both to start_ssh_shell; ssh_hostkey_answer passes the user's yes or no
 * to the prompts kept in App.
 */
#include "ssh/ssh_commands.h"

#include "commands/command_row.h"
#include "ssh/host_key_prompt.h"
#include "ssh/ssh_shell.h"
#include "state/session_target.h"

namespace {

CommandResult ssh_hostkey_answer(HostKeyPrompts& prompts, std::string session_id, bool accept)
{
    answer_host_key_prompt(prompts, session_id, accept);
    return unit_reply();
}

// Replies once the session is registered; its progress reaches the view as "session://state" events.
CommandResult ssh_open(App& app, std::string session_id, std::string connection_id,
    std::optional<LoginOverride> login, std::uint32_t cols, std::uint32_t rows,
    std::unique_ptr<ChannelWriter> on_data)
{
    // A failure returns here, before any terminal input is registered for the session.
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::move(login)));
    // Must come before the next call, which moves session_id away.
    auto input = register_terminal_input(app.terms(), session_id);
    start_ssh_shell(
        app, std::move(session_id), std::move(resolved), cols, rows, std::move(input), std::move(on_data));
    return unit_reply();
}

} // namespace

void register_ssh_commands(CommandTable& table)
{
    table.add(make_command("ssh_hostkey_answer", CommandKind::Sync, ssh_hostkey_answer,
        param::managed<&App::host_key_prompts>(), param::text("sessionId"), param::flag("accept")));
    // The parameters after the handler follow the order of ssh_open's own arguments.
    table.add(make_command("ssh_open", CommandKind::Async, ssh_open, param::context(),
        param::text("sessionId"), param::text("connectionId"), param::login(), param::u32("cols"),
        param::u32("rows"), param::channel("onData")));
}
