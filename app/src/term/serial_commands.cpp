/*
 * Turns a stored connection into a running serial session and lists the ports to choose from.
 * Opening resolves the connection, configures the port, registers the input, announces the state
 * and starts the session, in that order. A failure up to the port's duplicate therefore leaves no
 * input entry and no announced state behind.
 */
#include "term/serial_commands.h"

#include "commands/command_row.h"
#include "commands/session_state.h"
#include "error/errno_text.h"
#include "state/session_target.h"
#include "term/serial_port.h"
#include "term/serial_session.h"
#include "text/unicode_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>

namespace {

// Opens and configures the port itself, so a wrong or busy port is this command's reply.
CommandResult serial_open(
    App& app, std::string session_id, std::string connection_id, std::unique_ptr<ChannelWriter> on_data)
{
    // Needs an unlocked vault even though no login is used. Both state mutexes are free again on
    // return, so a slow port holds up no other command.
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::nullopt));
    // The opened secrets are wiped here instead of living on while the port is opened.
    resolved.login.reset();
    std::string const name(trim_white_space(resolved.connection.host));
    if (name.empty())
        return std::unexpected(
            CommandError::message("Keine Schnittstelle (z. B. /dev/ttyUSB0) eingetragen."));
    auto const line = serial_line(resolved.connection.settings);
    auto port = open_serial_port(serial_device_path(name), line);
    if (!port)
        return std::unexpected(
            CommandError::message(fmt::format("{} kann nicht geöffnet werden: {}", name, port.error())));
    // Shares one open file description with the port, so the port's lock lasts until both
    // descriptors are closed.
    UniqueFd clone(fcntl(port->get(), F_DUPFD_CLOEXEC, 0));
    if (!clone)
        return std::unexpected(CommandError::message(errno_text(errno)));
    // Registered before "connected" goes out, so input sent in answer to that state finds its
    // entry.
    auto input = register_terminal_input(app.terms(), session_id);
    emit_session_state(app, session_id, "connected", std::nullopt);
    if (auto started = start_serial_session(
            app, session_id, std::move(*port), std::move(clone), std::move(input), std::move(on_data));
        !started)
        return std::unexpected(CommandError::message(started.error()));
    return unit_reply();
}

// Never fails: a class folder that cannot be read lists nothing.
CommandResult serial_ports()
{
    return json_reply(list_serial_ports("/sys/class/tty"));
}

} // namespace

void register_serial_commands(CommandTable& table)
{
    table.add(make_command("serial_open", CommandKind::Async, serial_open, param::context(),
        param::text("sessionId"), param::text("connectionId"), param::channel("onData")));
    table.add(make_command("serial_ports", CommandKind::Sync, serial_ports));
}
