#include "sftp/sftp_session.h"

#include "commands/command_result.h"
#include "commands/session_state.h"
#include "sftp/transfer_cancel.h"
#include "ssh/host_key_prompt.h"
#include "ssh/session_channel.h"
#include "ssh/ssh_keepalive.h"
#include "state/app.h"
#include "state/session_thread.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto request_timeout = 30s;
constexpr auto version_timeout = 30s;
// How long a closing session lets its transfers remove their temporary files. Their removals go ahead
// of the file data not yet sent, so they wait behind what is on the way, which the bulk window keeps
// near its target delay: twice the time its requests took from queueing to reply, at least the 700 ms
// of a near server, and never more than 5 s, so that a silent server holds a close no longer.
constexpr auto close_grace_least = 700ms;
constexpr auto close_grace_most = 5s;

Clock::duration close_grace(Clock::duration bulk_round_trip)
{
    return std::clamp<Clock::duration>(2 * bulk_round_trip, close_grace_least, close_grace_most);
}

constexpr char const* not_connected = "Die SFTP-Sitzung ist nicht mehr verbunden.";

std::string start_folder(Connection const& connection)
{
    auto const found = connection.settings.find("remotePath");
    if (found == connection.settings.end() || !found->second.is_string())
        return ".";
    auto text = found->second.get<std::string>();
    // A NUL would cut the path short on the server, which ends the channel.
    return text.empty() || text.find('\0') != std::string::npos ? "." : text;
}

void fail_reply(Responder& responder, CommandError const& error)
{
    responder.respond(CommandReply::failure(app_error_to_reply(error)));
}

} // namespace

std::expected<SharedSftpConnection, CommandError> find_sftp_session(
    SftpSessions& sessions, std::string_view id)
{
    auto found = sessions.sessions.find(id);
    if (!found)
        return std::unexpected(CommandError::message(not_connected));
    return std::move(*found);
}

SftpCore::SftpCore(App& app, std::string session_id)
    : m_app(app)
    , m_session_id(std::move(session_id))
{
}

void SftpCore::open(App& app, std::string session_id, ResolvedSession resolved, Responder responder)
{
    auto core = std::make_shared<SftpCore>(app, session_id);
    auto cancelled = std::make_shared<SessionCut>();
    // A flag an earlier open of this id left behind is set, so that open ends too.
    if (auto older = app.sftp_sessions().opening.replace(session_id, cancelled))
        (*older)->cut();
    // The last reference to the session may be the body's, which goes before the thread counts as ended.
    start_session_thread(
        app, [core, resolved = std::move(resolved), responder = std::move(responder), cancelled]() mutable {
            core->run(std::move(resolved), std::move(responder), cancelled);
        });
}

void SftpCore::run(ResolvedSession resolved, Responder responder, SharedSessionCut open_cancelled)
{
    auto const start = start_folder(resolved.connection);
    m_server = fmt::format("{}@{}:{}", resolved.login ? resolved.login->username : std::string(),
        resolved.connection.host, resolved.connection.port.value_or(22));
    auto connection
        = connect_ssh(m_app, m_session_id, resolved.connection, std::move(resolved.login), *open_cancelled);
    resolved.login.reset();
    auto withdraw = [&] {
        m_app.sftp_sessions().opening.take_if(
            m_session_id, [&](auto const& flag) { return flag == open_cancelled; });
    };
    if (!connection) {
        withdraw();
        fail_reply(responder, connection.error());
        return;
    }
    m_ssh = std::move(*connection);
    ssh_session const session = m_ssh->session.get();
    // Until the client runs, a close shuts the socket down, as during the connect, which ends the
    // library's waits for the server's answers below.
    auto opening = open_cancelled->hold(ssh_get_fd(session));
    auto refuse = [&](CommandError error) {
        withdraw();
        fail_reply(responder, open_cancelled->is_cut() ? CommandError::message(not_connected) : error);
        finish();
    };
    auto channel = open_session_channel(session);
    if (!channel)
        return refuse(std::move(channel).error());
    m_channel = std::move(*channel);
    // libssh waits for the server's answer, so a server without the subsystem is known at once.
    if (int const requested = ssh_channel_request_subsystem(m_channel.get(), "sftp"); requested != SSH_OK) {
        // SSH_AGAIN: no answer within the library's time-out, which is no refusal.
        if (requested == SSH_AGAIN)
            return refuse(
                CommandError::message("Der Server hat auf die Anfrage nach SFTP nicht geantwortet."));
        if (!ssh_is_connected(session) || ssh_channel_is_closed(m_channel.get()))
            return refuse(ssh_error_text(ssh_get_error(session)));
        return refuse(CommandError::message(
            fmt::format("SFTP wird vom Server nicht angeboten: {}", ssh_get_error(session))));
    }
    opening = SessionCut::Hold();
    ssh_set_blocking(session, 0);
    ssh_set_counters(session, &m_socket_counter, nullptr);
    m_client = std::make_unique<SftpClient>(session, m_channel.get());
    m_client->start();
    m_open_cut = open_cancelled;
    start_detached(open_steps(std::move(responder), start, std::move(open_cancelled)));
    loop();
    finish();
}

Task<void> SftpCore::open_steps(Responder responder, std::string start, SharedSessionCut open_cancelled)
{
    auto withdraw = [this, &open_cancelled] {
        m_app.sftp_sessions().opening.take_if(
            m_session_id, [&](auto const& flag) { return flag == open_cancelled; });
    };
    auto refused = [&](SftpError error) {
        return open_cancelled->is_cut() ? CommandError::message(not_connected)
                                        : sftp_error_text(std::move(error));
    };
    auto started = co_await m_client->handshake(version_timeout);
    if (!started) {
        withdraw();
        fail_reply(responder, refused(std::move(started).error()));
        request_close(CloseKind::Release);
        co_return;
    }
    m_client->set_timeout(request_timeout);
    auto home = co_await start_folder_of(start);
    if (!home)
        home = co_await m_client->realpath(".");
    if (!home) {
        withdraw();
        fail_reply(responder, refused(std::move(home).error()));
        request_close(CloseKind::Release);
        co_return;
    }

    auto connection = std::make_shared<SftpConnection>(shared_from_this());
    auto& sessions = m_app.sftp_sessions();
    // The replaced connection is released here; operations still holding it finish on it.
    (void)sessions.sessions.replace(m_session_id, connection);
    withdraw();
    // A close that came while the open ran has set the flag: take the entry back, unless the close did.
    if (open_cancelled->is_cut()) {
        (void)sessions.sessions.take_if(m_session_id, [&](auto const& entry) { return entry == connection; });
        request_close(CloseKind::Close);
        fail_reply(responder, CommandError::message(not_connected));
        co_return;
    }
    nlohmann::ordered_json reply;
    reply["home"] = *home;
    respond_result(responder, json_reply(reply));
    m_open_done = true;
    co_await remove_left_partials();
}

PartialJournal const& SftpCore::journal() const
{
    return *m_app.sftp_sessions().journal;
}

Task<void> SftpCore::remove_left_partials()
{
    std::vector<std::pair<PartialRecord, PendingReply>> sent;
    for (auto& record : journal().take_left(m_server)) {
        auto removal = m_client->send_path(sftp::FXP_REMOVE, record.path());
        sent.emplace_back(std::move(record), std::move(removal));
    }
    for (auto& [record, removal] : sent)
        co_await settle_removal(std::move(removal), std::move(record));
}

Task<void> SftpCore::settle_removal(PendingReply removal, PartialRecord record)
{
    ++m_active_transfers;
    ++m_pending_removals;
    // Any status answers it: the file is gone, or the server will not remove it, which no later try
    // changes. Without an answer the record stays for the next connection.
    auto const answered = co_await removal;
    if (answered)
        record.clear();
    --m_pending_removals;
    --m_active_transfers;
}

Task<SftpResult<std::string>> SftpCore::start_folder_of(std::string start)
{
    auto canonical = co_await m_client->realpath(std::move(start));
    if (!canonical)
        co_return canonical;
    // Servers resolve a missing last component too, and a file resolves as well: neither can be listed.
    auto attrs = co_await m_client->stat(*canonical);
    if (!attrs || !attrs->is_dir())
        co_return std::unexpected(sftp_fault(SftpFault::NoFolder));
    co_return canonical;
}

void SftpCore::post(std::move_only_function<void()> job)
{
    {
        std::scoped_lock lock(m_mutex);
        if (!m_exited) {
            m_posted.push_back(std::move(job));
            m_wake.signal();
            return;
        }
    }
    std::scoped_lock late(m_late_mutex);
    job();
}

void SftpCore::request_close(CloseKind kind)
{
    if (kind == CloseKind::Close)
        m_disconnect = true;
    m_close_requested = true;
    m_wake.signal();
}

void SftpCore::cancel_requests(RequestGroup group)
{
    // Posted jobs run while the session lives, so `this` needs no reference of its own.
    post([this, group] {
        if (m_client)
            m_client->cancel_group(group);
    });
}

void SftpCore::run_posted()
{
    std::vector<std::move_only_function<void()>> jobs;
    {
        std::scoped_lock lock(m_mutex);
        jobs.swap(m_posted);
    }
    for (auto& job : jobs)
        job();
}

void SftpCore::loop()
{
    std::optional<Clock::time_point> close_deadline;
    std::optional<Clock::time_point> removals_deadline;
    ssh_session const session = m_ssh->session.get();
    SshKeepalive keepalive(session, m_ssh->keepalive_secs, m_socket_counter);
    while (true) {
        run_posted();
        if (m_open_done)
            m_open_cut.reset();
        // A close while the open still waits for the server fails the open's requests at once.
        if (m_open_cut && m_open_cut->is_cut() && !m_client->failed()) {
            m_client->fail_all(SftpFault::NotConnected);
            request_close(CloseKind::Close);
        }
        auto const now = Clock::now();
        if (m_close_requested && !close_deadline) {
            close_deadline = now + close_grace(m_client->window().round_trip());
            removals_deadline = now + close_grace_most;
            m_client->drop_bulk();
        }
        // What transfers queued last (a cancelled upload's removals) is written out before the end. The
        // removals the session sent itself are waited for to the longest grace: they were sent before,
        // and on a busy machine the server may take longer to answer than its round trips took.
        bool const idle = m_active_transfers == 0 && !m_client->wants_write();
        if (close_deadline
            && (idle || (now >= *close_deadline && m_pending_removals == 0) || now >= *removals_deadline))
            return;
        // Before the pump: a keepalive may take packets in, which the pump then hands on. The session
        // stays registered; its requests fail from here on.
        if (!m_client->failed() && !keepalive.tick())
            m_client->fail_all(SftpFault::KeepalivesUnanswered);
        m_client->pump();
        keepalive.observe();
        m_client->expire(Clock::now());
        report_loss();

        std::array<pollfd, 3> fds {};
        fds[0] = { m_wake.fd(), POLLIN, 0 };
        fds[1] = { -1, 0, 0 };
        fds[2] = { m_open_cut && !m_open_cut->is_cut() ? m_open_cut->fd() : -1, POLLIN, 0 };
        if (!m_client->failed()) {
            fds[1] = { ssh_get_fd(session), POLLIN, 0 };
            if (ssh_write_waits(session))
                fds[1].events |= POLLOUT;
            // Replies are acknowledged at once: sshd does not turn Nagle off for a subsystem, so with
            // several small replies due (look-ahead, close with rename) it holds the next one until our
            // delayed acknowledgement of the last. The kernel leaves quick mode on its own, so it is set
            // before every wait; on a jump host's socket pair it fails harmlessly.
            int const on = 1;
            (void)setsockopt(fds[1].fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
        auto wait = std::chrono::milliseconds(1000);
        auto const until = [&](Clock::time_point when) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
            wait = std::clamp(left + 1ms, 0ms, wait);
        };
        if (auto const deadline = m_client->next_deadline())
            until(*deadline);
        if (auto const due = keepalive.deadline(); due && !m_client->failed())
            until(*due);
        if (close_deadline)
            until(m_pending_removals == 0 ? *close_deadline : *removals_deadline);
        if (!m_client->failed() && m_client->wants_write() && ssh_channel_window_size(m_channel.get()) > 0)
            wait = 0ms;
        if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            m_wake.drain();
    }
}

void SftpCore::report_loss()
{
    if (!m_open_done || m_loss_reported || m_close_requested || !m_client->failed())
        return;
    m_loss_reported = true;
    emit_session_state(m_app, m_session_id, "disconnected", m_client->failure()->text);
}

void SftpCore::finish()
{
    if (m_client)
        m_client->fail_all(SftpFault::SessionClosed);
    if (m_ssh) {
        if (m_disconnect) {
            if (m_channel)
                (void)ssh_channel_close(m_channel.get());
            disconnect_ssh(*m_ssh);
            // ssh_disconnect frees the session's channels itself.
            (void)m_channel.release();
        }
        m_channel.reset();
        m_ssh.reset();
    }
    std::vector<std::move_only_function<void()>> jobs;
    {
        std::scoped_lock lock(m_mutex);
        m_exited = true;
        jobs.swap(m_posted);
    }
    std::scoped_lock late(m_late_mutex);
    for (auto& job : jobs)
        job();
}

void close_sftp_session(App& app, std::string const& session_id)
{
    cancel_host_key_prompt(app.host_key_prompts(), session_id);
    auto& sessions = app.sftp_sessions();
    if (auto opening = sessions.opening.take(session_id))
        (*opening)->cut();
    if (auto entry = sessions.sessions.take(session_id))
        (*entry)->core().request_close(SftpCore::CloseKind::Close);
}

void stop_sftp_sessions(App& app)
{
    auto& sessions = app.sftp_sessions();
    for (auto const& flag : sessions.transfers.values())
        flag->cancel();
    for (auto const& flag : sessions.opening.take_all())
        flag->cut();
    // Refuses every question still waiting, so that no open waits for the user any more.
    (void)app.host_key_prompts().take_all();
    for (auto const& entry : sessions.sessions.take_all())
        entry->core().request_close(SftpCore::CloseKind::Close);
}
