#pragma once

#include "commands/command_error.h"
#include "net/session_cut.h"
#include "records/records.h"
#include "vault/session_login.h"

#include <expected>
#include <functional>
#include <libssh/libssh.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class App;

template <auto Free>
struct SshFreer {
    void operator()(auto* p) const { Free(p); }
};
using SshSessionHandle = std::unique_ptr<ssh_session_struct, SshFreer<ssh_free>>;
using SshChannelHandle = std::unique_ptr<ssh_channel_struct, SshFreer<ssh_channel_free>>;
using SshKeyHandle = std::unique_ptr<ssh_key_struct, SshFreer<ssh_key_free>>;

template <typename T>
using SshResult = std::expected<T, CommandError>;

class JumpPump;

// An open, logged-in SSH connection. Its session thread only.
struct SshConnection {
    // Declared first so that it outlives the target session that runs through it.
    std::shared_ptr<JumpPump> jump;
    SshSessionHandle session;
    // Seconds between keepalives; 0 sends none.
    std::uint64_t keepalive_secs = 30;
};

// True once the session asking for the connection has been closed; checked before the host-key
// question and before the login.
using SshCancelled = std::function<bool()>;

// Resolves, connects (15 s for both), runs the handshake, checks the host key and logs in. Owns the
// login and wipes it on every way out. A cut (the session's close) ends it at any of these steps: the
// sockets of the chain are shut down while it runs, and a host-key question counts as refused.
SshResult<SshConnection> connect_ssh(App& app, std::string const& session_id, Connection const& connection,
    std::optional<SessionLogin> login, SessionCut& cut);
void disconnect_ssh(SshConnection& connection);
// Disconnects and closes the session's socket, which ssh_disconnect leaves open when the socket was given
// to libssh (as every socket of ours is); without it each session would keep its connection to the end
// of the program.
void end_ssh_session(ssh_session session);
// Whether libssh still holds bytes for the session's socket, after writing what it can at once. Its
// socket's write flag alone does not tell: libssh keeps it after its buffer has drained, and a flush
// that finds nothing to write leaves it, so a poll loop would watch an always-writable socket.
bool ssh_write_waits(ssh_session session);

// The one rule from a failure text of libssh to a German message.
CommandError ssh_error_text(std::string_view display_text);

// Logs in on a session whose handshake and host-key check are done; wipes the login.
SshResult<void> authenticate_ssh(ssh_session session, std::optional<SessionLogin> login);

// Trusts a stored match at once, else asks the user through "ssh://hostkey" and stores an accepted key.
bool verify_host_key(App& app, std::string const& session_id, std::string const& host, std::uint16_t port,
    ssh_key server_key, SshCancelled const& cancelled);

// "Proc-Type: 4,ENCRYPTED", "BEGIN ENCRYPTED PRIVATE KEY" or an OpenSSH key whose cipher is not "none":
// libssh reports every key failure alike, so the text is looked at first.
bool private_key_is_encrypted(std::string_view key_text);
