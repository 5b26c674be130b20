#include "term/term_commands.h"

#include "commands/command_row.h"
#include "ssh/host_key_prompt.h"
#include "term/term_input.h"

namespace {

// None of these fails for an id without a session: keystrokes never wait and never report.

CommandResult term_write(Terms& terms, std::string session_id, std::string data)
{
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    send_terminal_input(terms, session_id, TermData { std::move(bytes) });
    return unit_reply();
}

CommandResult term_resize(Terms& terms, std::string session_id, std::uint32_t cols, std::uint32_t rows)
{
    send_terminal_input(terms, session_id, TermResize { cols, rows });
    return unit_reply();
}

// A handshake still waiting for the user's answer ends first, as refused.
CommandResult term_close(App& app, std::string session_id)
{
    cancel_host_key_prompt(app.host_key_prompts(), session_id);
    send_terminal_input(app.terms(), session_id, TermClose {});
    unregister_terminal(app.terms(), session_id);
    return unit_reply();
}

} // namespace

void register_term_commands(CommandTable& table)
{
    table.add(make_command("term_write", CommandKind::Sync, term_write, param::managed<&App::terms>(),
        param::text("sessionId"), param::text("data")));
    table.add(make_command("term_resize", CommandKind::Sync, term_resize, param::managed<&App::terms>(),
        param::text("sessionId"), param::u32("cols"), param::u32("rows")));
    table.add(make_command(
        "term_close", CommandKind::Sync, term_close, param::context(), param::text("sessionId")));
    // Releasing a sender ends its channel, which the session takes as its close.
    table.add_session_end([](App& app) { (void)app.terms().take_all(); });
}
