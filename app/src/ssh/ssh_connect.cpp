/*
 * Builds a logged-in SSH connection, either straight over TCP or through a chain of jump hosts.
 * connect_chain and open_jump_path call each other: a connection that names a jump host first has
 * that one connected, then runs over one end of a socketpair instead of a TCP socket, so
 * handshake, host-key check and login are the same code at every hop. One SessionCut is shared by
 * the whole chain and ends its blocking steps. The remaining functions flush a session and take a
 * connection down, target before jump host.
 */
#include "ssh/ssh_connection.h"

#include "error/errno_text.h"
#include "handle/unique_fd.h"
#include "inventory/inventory.h"
#include "net/endpoint.h"
#include "net/tcp_connect.h"
#include "ssh/jump_pump.h"
#include "ssh/jump_refusal.h"
#include "state/app.h"
#include "state/session_target.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// libssh's own list plus "ssh-rsa", so a server without "server-sig-algs" still takes an RSA key.
constexpr char const* accepted_key_types
    = "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,"
      "ecdsa-sha2-nistp256,sk-ssh-ed25519@openssh.com,"
      "sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-512,rsa-sha2-256,ssh-rsa";

// The handshake and the login end after five silent keepalive intervals (150 s with keepalives off).
SshResult<SshSessionHandle> start_session(
    UniqueFd socket_fd, std::string const& host, std::uint16_t port, std::uint64_t keepalive_secs)
{
    // Owned from the start, so each early return below frees the session.
    SshSessionHandle session(ssh_new());
    if (!session)
        return std::unexpected(ssh_error_text("libssh session could not be created"));
    int const off = 0;
    // In seconds: an interval of 60 gives 300, while 20000 would give 100000 and is capped at
    // 86400, one day.
    long const timeout
        = static_cast<long>(keepalive_secs == 0 ? 150 : std::min<std::uint64_t>(keepalive_secs * 5, 86400));
    // New keys are negotiated after 1 GiB of data or after the time below.
    std::uint64_t const rekey_bytes = 1ull << 30;
    // In seconds: libssh multiplies by 1000 and compares as an int, so a value in milliseconds turned
    // negative there and started a new key exchange with every packet.
    std::uint32_t const rekey_secs = 3600;
    // libssh reads the port through a pointer to unsigned int, so the 16-bit value is widened
    // first.
    unsigned int const port_option = port;
    // The user's ssh configuration and known_hosts files are never read.
    ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &off);
    ssh_options_set(session.get(), SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port_option);
    ssh_options_set(session.get(), SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(session.get(), SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
    ssh_options_set(session.get(), SSH_OPTIONS_REKEY_TIME, &rekey_secs);
    ssh_options_set(session.get(), SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, accepted_key_types);
    socket_t const fd = socket_fd.release();
    // From here the session owns the socket: ssh_free closes it, end_ssh_session after a disconnect.
    ssh_options_set(session.get(), SSH_OPTIONS_FD, &fd);
    // The error text belongs to the session, which is freed only after the returned message has
    // been built from it.
    if (ssh_connect(session.get()) != SSH_OK)
        return std::unexpected(ssh_error_text(ssh_get_error(session.get())));
    return session;
}

// The jump connection's id, when the settings name one other than the connection itself.
std::optional<std::string> jump_host_id(Connection const& connection)
{
    auto const jump = connection.settings.find("jumpHostId");
    if (jump == connection.settings.end() || !jump->second.is_string())
        return std::nullopt;
    auto id = jump->second.get<std::string>();
    // An empty id or the connection's own means a direct connection, not an error. Longer loops
    // are found in open_jump_path.
    if (id.empty() || id == connection.id)
        return std::nullopt;
    return id;
}

// target_fd becomes the target session's socket; the pump holds the other end together with the
// jump connection, so it must live as long as that session.
struct JumpPath {
    std::shared_ptr<JumpPump> pump;
    UniqueFd target_fd;
};

SshResult<SshConnection> connect_chain(App& app, std::string const& session_id, Connection const& connection,
    std::optional<SessionLogin> login, SessionCut& cut, std::vector<std::string> chain);

// Connects to the jump host and opens a direct-tcpip channel to the target, pumped through a socketpair.
SshResult<JumpPath> open_jump_path(App& app, std::string const& session_id, std::string const& jump_id,
    std::string const& host, std::uint16_t port, SessionCut& cut, std::vector<std::string> chain)
{
    // The chain lists the ids already being connected. For A through B through A it starts as {A},
    // B is appended, and the second A is found here, which ends the recursion.
    if (std::ranges::find(chain, jump_id) != chain.end())
        return std::unexpected(CommandError::message("Jump-Host-Kette enthält eine Schleife."));
    auto resolved = TRY(resolve_session(app.state(), jump_id, std::nullopt));
    auto const name = resolved.connection.name;
    chain.push_back(jump_id);
    // The jump host may itself name a jump host, so this call can come back to open_jump_path with
    // the longer chain.
    auto jump = connect_chain(
        app, session_id, resolved.connection, std::move(resolved.login), cut, std::move(chain));
    // Each level puts its own name in front, so a failure two hops away carries both names.
    if (!jump)
        return std::unexpected(
            CommandError::message(fmt::format("Jump-Host {}: {}", name, command_error_text(jump.error()))));

    ssh_session const jump_session = jump->session.get();
    // connect_chain's own hold ended when it returned; this one lets a cut interrupt the blocking
    // channel open below.
    auto const held = cut.hold(ssh_get_fd(jump_session));
    SshChannelHandle channel(ssh_channel_new(jump_session));
    // The jump host resolves the target's name, so it need not be known on this machine. The last
    // two arguments are only the origin reported to the server.
    if (!channel || ssh_channel_open_forward(channel.get(), host.c_str(), port, "127.0.0.1", 0) != SSH_OK) {
        if (auto reason = jump_refusal_reason(ssh_get_error(jump_session)))
            return std::unexpected(
                CommandError::message(fmt::format("{}:{} ist nicht erreichbar: {}", host, port, *reason)));
        return std::unexpected(ssh_error_text(ssh_get_error(jump_session)));
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::unexpected(ssh_error_text(errno_text(errno)));
    // Both ends get an owner at once, so neither leaks on a later way out.
    UniqueFd target_fd(pair[0]);
    UniqueFd pump_fd(pair[1]);
    auto pump = std::make_shared<JumpPump>(std::move(*jump), std::move(channel), std::move(pump_fd));
    return JumpPath { std::move(pump), std::move(target_fd) };
}

SshResult<SshConnection> connect_chain(App& app, std::string const& session_id, Connection const& connection,
    std::optional<SessionLogin> login, SessionCut& cut, std::vector<std::string> chain)
{
    auto const [host, port] = TRY(connection_endpoint(connection, Protocol::Ssh));
    auto const keepalive = setting_number(connection.settings, "keepaliveSecs", 30);

    // Declared before the session, so that an early return frees the target session while its pump
    // still exists.
    std::shared_ptr<JumpPump> pump;
    UniqueFd socket_fd;
    if (auto const jump_id = jump_host_id(connection)) {
        auto path = TRY(open_jump_path(app, session_id, *jump_id, host, port, cut, std::move(chain)));
        pump = std::move(path.pump);
        socket_fd = std::move(path.target_fd);
    } else {
        socket_fd = TRY(open_tcp(host, port, cut.fd()));
        // Keystrokes are small writes, which Nagle's algorithm could delay until earlier data is
        // acknowledged. A failure costs only latency and is ignored.
        int const on = 1;
        (void)setsockopt(socket_fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Blocking libssh calls of the handshake and the login return once a cut shuts the socket down.
    auto const held = cut.hold(socket_fd.get());
    // The hold above has to read the descriptor before this call moves it away.
    auto session = TRY(start_session(std::move(socket_fd), host, port, keepalive));
    SshCancelled const cancelled = [&cut] { return cut.is_cut(); };

    ssh_key raw_key = nullptr;
    if (ssh_get_server_publickey(session.get(), &raw_key) != SSH_OK)
        return std::unexpected(ssh_error_text(ssh_get_error(session.get())));
    SshKeyHandle server_key(raw_key);
    // Checked against the target's own host and port, even when the socket is only a local pair to
    // the pump.
    if (!verify_host_key(app, session_id, host, port, server_key.get(), cancelled))
        return std::unexpected(ssh_error_text("server key refused"));
    // A cut may arrive after the key was accepted; looking again keeps the login from starting for
    // a closed session.
    if (cancelled())
        return std::unexpected(ssh_error_text("server key refused"));
    TRY(authenticate_ssh(session.get(), std::move(login)));
    SshConnection result;
    result.jump = std::move(pump);
    result.session = std::move(session);
    result.keepalive_secs = keepalive;
    return result;
}

} // namespace

SshResult<SshConnection> connect_ssh(App& app, std::string const& session_id, Connection const& connection,
    std::optional<SessionLogin> login, SessionCut& cut)
{
    // The chain starts with this connection's id, so a jump host that leads back to it counts as a
    // loop.
    return connect_chain(app, session_id, connection, std::move(login), cut, { connection.id });
}

void end_ssh_session(ssh_session session)
{
    // Read first, because the session no longer knows its descriptor after ssh_disconnect.
    socket_t const fd = ssh_get_fd(session);
    ssh_disconnect(session);
    if (fd != SSH_INVALID_SOCKET)
        ::close(fd);
}

bool ssh_write_waits(ssh_session session)
{
    // The flag is tested first to skip needless flushes; with a timeout of 0 the flush does not
    // wait, and SSH_AGAIN means bytes are left over.
    return (ssh_get_poll_flags(session) & SSH_WRITE_PENDING) && ssh_blocking_flush(session, 0) == SSH_AGAIN;
}

void disconnect_ssh(SshConnection& connection)
{
    // The target goes first, since its disconnect message still has to travel through the jump
    // connection.
    if (connection.session)
        end_ssh_session(connection.session.get());
    if (connection.jump)
        connection.jump->disconnect();
}
