/*
 * Adds three commands to the table: opening a VNC session, passing it input and closing it.
 * Opening resolves login and endpoint, registers a command channel under the session id and starts
 * the session with the receiver; the other two only send into that channel. Their reply therefore
 * says nothing about what the session did with the command, and it is the same for an unknown id.
 */
#include "vnc/vnc_commands.h"

#include "commands/command_row.h"
#include "net/endpoint.h"
#include "state/session_target.h"
#include "vnc/vnc_input_reader.h"
#include "vnc/vnc_session.h"

namespace {

bool view_only(Connection const& connection)
{
    // A missing or non-boolean setting counts as false; the type is tested first because get<bool>
    // throws on another one.
    auto const found = connection.settings.find("viewOnly");
    return found != connection.settings.end() && found->second.is_boolean() && found->second.get<bool>();
}

// Only a password credential's password is the VNC password: a key credential's secret is its
// private-key text, which is no password to send anyone.
SecretString vnc_password(std::optional<SessionLogin> const& login)
{
    // No login and a password credential without a stored password end here too, with an empty
    // secret.
    if (!login || login->kind != CredentialKind::Password || !login->password)
        return SecretString();
    return SecretString(login->password->view());
}

CommandResult vnc_open(App& app, std::string session_id, std::string connection_id,
    std::optional<LoginOverride> login, std::unique_ptr<ChannelWriter> on_frame)
{
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::move(login)));
    auto const& connection = resolved.connection;
    auto endpoint = TRY(connection_endpoint(connection, Protocol::Vnc));
    auto password = vnc_password(resolved.login);
    bool const only_view = view_only(connection);
    // Comes after the steps that can fail, since registering replaces a session already running
    // under the id. The id is copied here because the start below moves it.
    auto commands = register_vnc_session(app.vnc_sessions(), session_id);
    start_vnc_session(app,
        VncSessionStart { std::move(endpoint.host), endpoint.port, std::move(password), std::move(session_id),
            std::move(commands), std::move(on_frame), only_view });
    return unit_reply();
}

ArgResult<std::vector<VncInput>> read_events_arg(ArgRequest const& request)
{
    return read_arg_with(request, read_vnc_inputs);
}

CommandResult vnc_input(VncSessions& sessions, std::string session_id, std::vector<VncInput> events)
{
    send_vnc_command(sessions, session_id, VncInputs { std::move(events) });
    return unit_reply();
}

CommandResult vnc_close(VncSessions& sessions, std::string session_id)
{
    send_vnc_command(sessions, session_id, VncClose {});
    return unit_reply();
}

} // namespace

void register_vnc_commands(CommandTable& table)
{
    table.add(make_command("vnc_open", CommandKind::Async, vnc_open, param::context(),
        param::text("sessionId"), param::text("connectionId"), param::login(), param::channel("onFrame")));
    table.add(make_command("vnc_input", CommandKind::Sync, vnc_input, param::managed<&App::vnc_sessions>(),
        param::text("sessionId"), param::Keyed<&read_events_arg> { "events" }));
    table.add(make_command("vnc_close", CommandKind::Sync, vnc_close, param::managed<&App::vnc_sessions>(),
        param::text("sessionId")));
    // Releasing a sender ends its channel, which the session takes as its close.
    table.add_session_end([](App& app) { (void)app.vnc_sessions().take_all(); });
}
