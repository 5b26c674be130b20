#pragma once

#include "commands/command_call.h"
#include "commands/command_error.h"
#include "net/wake_fd.h"
#include "sftp/partial_journal.h"
#include "sftp/sftp_client.h"
#include "ssh/ssh_connection.h"

#include "state/registries.h"
#include "state/session_target.h"
#include <libssh/callbacks.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class App;

// One SFTP session: a thread of its own that connects, owns every libssh handle of the session and runs
// the client and all coroutines of the session's commands and transfers. Other threads only call post(),
// request_close() and closing().
class SftpCore : public std::enable_shared_from_this<SftpCore> {
public:
    enum class CloseKind { Close, Release };

    // Starts the thread, which connects, starts the subsystem, finds the start folder, registers the
    // session under session_id and answers the responder. Any thread.
    static void open(App& app, std::string session_id, ResolvedSession resolved, Responder responder);

    SftpCore(App& app, std::string session_id);
    SftpCore(SftpCore const&) = delete;
    SftpCore& operator=(SftpCore const&) = delete;

    // Runs the job on the session thread; once that thread has ended, at once on the caller's thread
    // (the client then fails every request).
    void post(std::move_only_function<void()> job);
    // Ends the session: running transfers see closing() and clean up first (for at most a few seconds),
    // then waiting requests fail and the connection goes. Close also sends the disconnect.
    void request_close(CloseKind kind);
    bool closing() const { return m_close_requested.load(); }
    // Fails the group's waiting requests on the session thread. Any thread.
    void cancel_requests(RequestGroup group);

    // Session thread only.
    SftpClient& client() { return *m_client; }
    App& app() { return m_app; }
    std::string const& session_id() const { return m_session_id; }
    void transfer_started() { ++m_active_transfers; }
    void transfer_ended() { --m_active_transfers; }
    // "user@host:port": whose partial files the journal's records of this session are.
    std::string const& server() const { return m_server; }
    PartialJournal const& journal() const;
    // Removes the partial file `record` names once `removal` is answered, and clears the record; the
    // session's close waits for it as for a transfer, and up to its longest grace.
    Task<void> settle_removal(PendingReply removal, PartialRecord record);

private:
    void run(ResolvedSession resolved, Responder responder, SharedSessionCut open_cancelled);
    Task<void> open_steps(Responder responder, std::string start, SharedSessionCut open_cancelled);
    // The canonical start folder; one that is missing or no folder fails like a failed realpath.
    Task<SftpResult<std::string>> start_folder_of(std::string start);
    // Removes the partial files that an earlier program left on this server.
    Task<void> remove_left_partials();
    void loop();
    // Once the open is done, a connection that failed (server gone, channel ended, keepalives
    // unanswered) is reported to the view as the session's end, once; a close is no loss.
    void report_loss();
    void finish();
    void run_posted();

    App& m_app;
    std::string m_session_id;
    // Declared before the connection, which counts into it until it is released.
    ssh_counter_struct m_socket_counter {};
    std::optional<SshConnection> m_ssh;
    SshChannelHandle m_channel;
    std::unique_ptr<SftpClient> m_client;
    WakeFd m_wake;

    std::mutex m_mutex;
    std::vector<std::move_only_function<void()>> m_posted;
    bool m_exited = false;
    // Serialises the jobs run after the thread ended.
    std::mutex m_late_mutex;

    std::atomic<bool> m_close_requested = false;
    std::atomic<bool> m_disconnect = false;
    bool m_open_done = false;
    bool m_loss_reported = false;
    // The open's cut until the open is done: the loop watches it, since a close before the session is
    // registered reaches the session through it alone.
    SharedSessionCut m_open_cut;
    std::size_t m_active_transfers = 0;
    // Of those, the removals settle_removal waits for.
    std::size_t m_pending_removals = 0;
    std::string m_server;
};

// The registry's value: one reference to an open session. When the last one goes, the session ends.
class SftpConnection {
public:
    explicit SftpConnection(std::shared_ptr<SftpCore> core)
        : m_core(std::move(core))
    {
    }
    SftpConnection(SftpConnection const&) = delete;
    SftpConnection& operator=(SftpConnection const&) = delete;
    ~SftpConnection() { m_core->request_close(SftpCore::CloseKind::Release); }

    SftpCore& core() const { return *m_core; }

private:
    std::shared_ptr<SftpCore> m_core;
};

using SharedSftpConnection = std::shared_ptr<SftpConnection>;

// "Die SFTP-Sitzung ist nicht mehr verbunden." when no session is registered under the id.
std::expected<SharedSftpConnection, CommandError> find_sftp_session(
    SftpSessions& sessions, std::string_view id);

// Closes the session registered under the id (and withdraws a pending open or host-key question).
void close_sftp_session(App& app, std::string const& session_id);

// Cancels every transfer and closes every session and open, without waiting. Any thread.
void stop_sftp_sessions(App& app);
