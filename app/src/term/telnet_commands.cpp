#include "term/telnet_commands.h"

#include "commands/command_row.h"
#include "state/session_target.h"
#include "term/telnet_session.h"
#include "vault/zeroize.h"

#include <array>

namespace {

constexpr std::array<std::uint16_t, 7> default_ports { 22, 22, 3389, 5900, 23, 23, 23 };

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto const first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The user logs in at the device's own prompt: a stored login is wiped unused.
CommandResult telnet_open(App& app, std::string session_id, std::string connection_id, std::uint32_t cols,
    std::uint32_t rows, std::unique_ptr<ChannelWriter> on_data)
{
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::nullopt));
    if (resolved.login)
        zeroize_login(*resolved.login);
    resolved.login.reset();
    auto host = trimmed(resolved.connection.host);
    if (host.empty())
        return std::unexpected(CommandError::message("Für diese Verbindung ist kein Host eingetragen."));
    auto const port = resolved.connection.port.value_or(
        default_ports[static_cast<std::size_t>(resolved.connection.protocol)]);
    auto input = register_terminal_input(app.terms(), session_id);
    start_telnet(
        app, std::move(session_id), std::move(host), port, cols, rows, std::move(input), std::move(on_data));
    return unit_reply();
}

} // namespace

void register_telnet_commands(CommandTable& table)
{
    table.add(make_command("telnet_open", CommandKind::Async, telnet_open, param::context(),
        param::text("sessionId"), param::text("connectionId"), param::u32("cols"), param::u32("rows"),
        param::channel("onData")));
}
