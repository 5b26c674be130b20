/*
 * Opens a Telnet session for a stored connection: the id is resolved to a host and port, an input
 * channel is registered, and both go to the session's own thread, so the reply does not wait for
 * the connection.
 */
#include "term/telnet_commands.h"

#include "commands/command_row.h"
#include "net/endpoint.h"
#include "state/session_target.h"
#include "term/telnet_session.h"

namespace {

// The user logs in at the device's own prompt: a stored login is wiped unused.
CommandResult telnet_open(App& app, std::string session_id, std::string connection_id, std::uint32_t cols,
    std::uint32_t rows, std::unique_ptr<ChannelWriter> on_data)
{
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::nullopt));
    resolved.login.reset();
    auto endpoint = TRY(connection_endpoint(resolved.connection, Protocol::Telnet));
    // Comes after both lookups that can fail, so a refused command leaves no entry behind. The id
    // is copied here because the next call moves it away.
    auto input = register_terminal_input(app.terms(), session_id);
    start_telnet(app, std::move(session_id), std::move(endpoint.host), endpoint.port, cols, rows,
        std::move(input), std::move(on_data));
    return unit_reply();
}

} // namespace

void register_telnet_commands(CommandTable& table)
{
    table.add(make_command("telnet_open", CommandKind::Async, telnet_open, param::context(),
        param::text("sessionId"), param::text("connectionId"), param::u32("cols"), param::u32("rows"),
        param::channel("onData")));
}
