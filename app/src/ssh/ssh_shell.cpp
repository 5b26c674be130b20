#include "ssh/ssh_shell.h"

#include "commands/session_state.h"
#include "ssh/session_channel.h"
#include "ssh/ssh_connection.h"
#include "ssh/ssh_keepalive.h"
#include "state/app.h"
#include "state/session_thread.h"

#include <array>
#include <chrono>
#include <fmt/format.h>
#include <libssh/callbacks.h>
#include <optional>
#include <poll.h>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::uint32_t at_least_one(std::uint32_t value)
{
    return value == 0 ? 1 : value;
}

// Output goes to the page in messages of up to this size, whatever the server's packets were.
constexpr std::size_t output_message_bytes = 65536;
// Packet rounds of one pass: libssh reads its socket 4 KiB per round, so a pass takes up to 256 KiB
// before keys, keepalives and the page are looked at again.
constexpr int rounds_per_pass = 64;

// A request the server denies leaves session and channel open; a request that could not be sent does not.
bool still_open(ssh_session session, ssh_channel channel)
{
    return ssh_is_connected(session) && ssh_channel_is_open(channel);
}

int millis_until(Clock::time_point when)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

class ShellTask {
public:
    ShellTask(
        App& app, std::string session_id, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data)
        : m_app(app)
        , m_session_id(std::move(session_id))
        , m_input(std::move(input))
        , m_on_data(std::move(on_data))
    {
    }

    void run(ResolvedSession resolved, std::uint32_t cols, std::uint32_t rows)
    {
        auto connection
            = connect_ssh(m_app, m_session_id, resolved.connection, std::move(resolved.login), m_input.cut());
        if (!connection)
            return fail(command_error_text(connection.error()));
        ssh_session const session = connection->session.get();
        // Until the shell runs, a close shuts the socket down, as during the connect; after that the
        // loop sees it and ends politely.
        auto opening = m_input.cut().hold(ssh_get_fd(session));
        auto opened = open_session_channel(session);
        if (!opened)
            return fail(command_error_text(opened.error()));
        auto channel = std::move(*opened);

        ssh_channel_callbacks_struct callbacks {};
        callbacks.userdata = this;
        callbacks.channel_exit_status_function = keep_exit_status;
        callbacks.channel_data_function = take_channel_data;
        ssh_callbacks_init(&callbacks);
        ssh_set_channel_callbacks(channel.get(), &callbacks);
        ssh_set_counters(session, &m_socket_counter, nullptr);

        // libssh 0.10 sends these with want-reply; a denial still leaves a usable channel.
        if (ssh_channel_request_pty_size(channel.get(), "xterm-256color",
                static_cast<int>(at_least_one(cols)), static_cast<int>(at_least_one(rows)))
                != SSH_OK
            && !still_open(session, channel.get()))
            return fail(ssh_get_error(session));
        if (ssh_channel_request_shell(channel.get()) != SSH_OK && !still_open(session, channel.get()))
            return fail(ssh_get_error(session));

        opening = SessionCut::Hold();
        emit_session_state(m_app, m_session_id, "connected", std::nullopt);
        m_exit_status.reset();
        pump(*connection, channel.get());
        ssh_set_counters(session, nullptr, nullptr);
        if (!m_output_failed)
            offer_gathered();

        disconnect_ssh(*connection);
        // ssh_disconnect frees the session's channels itself.
        (void)channel.release();
        std::optional<std::string> message;
        if (m_exit_status && *m_exit_status != 0)
            message = fmt::format("Die Shell wurde mit Code {} beendet.", *m_exit_status);
        emit_session_state(m_app, m_session_id, "disconnected", std::move(message));
        connection->session.reset();
        unregister_own_terminal(m_app.terms(), m_session_id, m_input);
        end_output();
    }

private:
    void fail(std::string text)
    {
        unregister_own_terminal(m_app.terms(), m_session_id, m_input);
        emit_session_state(m_app, m_session_id, "error", std::move(text));
        end_output();
    }

    void end_output()
    {
        if (m_on_data)
            m_on_data->end();
        m_on_data.reset();
    }

    static void keep_exit_status(ssh_session, ssh_channel, int status, void* userdata)
    {
        static_cast<ShellTask*>(userdata)->m_exit_status = status;
    }

    // libssh hands over each data packet as it takes it in; what is not taken here (output held)
    // stays in its buffers, counts against the window and is read later.
    static int take_channel_data(
        ssh_session, ssh_channel, void* data, std::uint32_t length, int, void* userdata)
    {
        return static_cast<ShellTask*>(userdata)->take_data(
            std::span(static_cast<std::uint8_t const*>(data), length));
    }

    int take_data(std::span<std::uint8_t const> bytes)
    {
        if (m_output_held || m_output_failed) {
            m_output_kept = true;
            return 0;
        }
        m_gathered.insert(m_gathered.end(), bytes.begin(), bytes.end());
        if (m_gathered.size() >= output_message_bytes)
            offer_gathered();
        return static_cast<int>(bytes.size());
    }

    void offer_gathered()
    {
        if (m_gathered.empty())
            return;
        auto taken = m_on_data->offer(m_gathered);
        m_gathered.clear();
        if (!taken)
            m_output_failed = true;
        else
            m_output_held = !*taken;
    }

    // Output libssh kept while the page held it, once the page takes output again.
    bool forward_kept_output(ssh_channel channel)
    {
        m_output_kept = false;
        for (int stream : { 0, 1 }) {
            while (!m_output_held) {
                int const read
                    = ssh_channel_read_nonblocking(channel, m_buffer.data(), m_buffer.size(), stream);
                if (read == SSH_ERROR)
                    return false;
                if (read <= 0)
                    break;
                auto taken = m_on_data->offer(
                    std::span<std::uint8_t const>(m_buffer.data(), static_cast<std::size_t>(read)));
                if (!taken)
                    return false;
                m_output_held = !*taken;
            }
        }
        if (m_output_held)
            m_output_kept = true;
        return true;
    }

    // Returns false once the view is gone or the channel failed. Packets are taken in round after
    // round while the socket has bytes, without a poll of our own in between; output the page cannot
    // take now stays with libssh, whose window then stops the server, while keys still go out.
    bool forward_output(ssh_channel channel)
    {
        auto flushed = m_on_data->flush();
        if (!flushed)
            return false;
        m_output_held = !*flushed;
        if (m_output_kept && !m_output_held && !forward_kept_output(channel))
            return false;
        for (int round = 0; round < rounds_per_pass && !m_output_held && !m_output_failed; ++round) {
            auto const before = m_socket_counter.in_bytes;
            // Takes packets in (a poll and one read) only while libssh holds no output of the channel.
            int const buffered = ssh_channel_poll(channel, 0);
            if (buffered == SSH_ERROR)
                return false;
            if (buffered != 0 || m_socket_counter.in_bytes == before)
                break;
        }
        offer_gathered();
        return !m_output_failed;
    }

    // While a Data message waits for window space, channel data keeps being taken, so a big paste into
    // an echoing program cannot deadlock.
    void write_pending(ssh_channel channel)
    {
        if (m_pending_offset >= m_pending.size())
            return;
        auto const window = ssh_channel_window_size(channel);
        if (window == 0)
            return;
        auto const count = std::min<std::size_t>(m_pending.size() - m_pending_offset, window);
        int const written = ssh_channel_write(
            channel, m_pending.data() + m_pending_offset, static_cast<std::uint32_t>(count));
        if (written < 0)
            m_pending_offset = m_pending.size();
        else
            m_pending_offset += static_cast<std::size_t>(written);
        if (m_pending_offset >= m_pending.size()) {
            m_pending.clear();
            m_pending_offset = 0;
        }
    }

    bool writing() const { return m_pending_offset < m_pending.size(); }

    // False for a Close (or the end of the input channel).
    bool take_input(ssh_channel channel)
    {
        while (!writing()) {
            auto input = m_input.try_next();
            if (!input)
                return true;
            if (auto* data = std::get_if<TermData>(&*input)) {
                m_pending = std::move(data->bytes);
                m_pending_offset = 0;
                write_pending(channel);
                continue;
            }
            if (auto const* resize = std::get_if<TermResize>(&*input)) {
                (void)ssh_channel_change_pty_size(channel, static_cast<int>(at_least_one(resize->cols)),
                    static_cast<int>(at_least_one(resize->rows)));
                continue;
            }
            (void)ssh_channel_close(channel);
            return false;
        }
        return true;
    }

    void pump(SshConnection& connection, ssh_channel channel)
    {
        ssh_session const session = connection.session.get();
        ssh_set_blocking(session, 0);
        SshKeepalive keepalive(session, connection.keepalive_secs, m_socket_counter);
        std::optional<Clock::time_point> close_deadline;

        while (true) {
            if (!forward_output(channel))
                return;
            if (!m_output_held && (ssh_channel_is_closed(channel) || !ssh_is_connected(session)))
                return;
            // OpenSSH may send end of file before the exit status: wait a little for the close.
            if (ssh_channel_is_eof(channel) && !close_deadline)
                close_deadline = Clock::now() + 2s;
            // After end of file libssh's channel reads take no more packets in; this does (it never
            // waits on a non-blocking session), so a later exit status and the close still arrive.
            if (close_deadline && !m_output_held) {
                (void)ssh_channel_get_exit_status(channel);
                if (ssh_channel_is_closed(channel))
                    return;
            }
            if (close_deadline && !m_output_held && Clock::now() >= *close_deadline)
                return;
            write_pending(channel);
            if (!take_input(channel))
                return;

            // Output held back for the page is not silence of the server.
            if (m_output_held)
                keepalive.heard();
            if (!keepalive.tick())
                return;

            // Output that came in with the calls above (each may take packets in) goes out before the wait.
            offer_gathered();
            if (m_output_failed)
                return;

            // While output is held the socket is watched only for pending writes: its unread data
            // (or a hang-up) would wake the loop at once.
            std::array<pollfd, 3> fds {};
            bool const write_queued = ssh_write_waits(session);
            fds[0] = { m_output_held && !write_queued ? -1 : ssh_get_fd(session),
                static_cast<short>((m_output_held ? 0 : POLLIN) | (write_queued ? POLLOUT : 0)), 0 };
            fds[1] = { writing() ? -1 : m_input.wake_fd(), POLLIN, 0 };
            fds[2] = { m_output_held ? m_on_data->flush_fd() : -1, POLLOUT, 0 };
            int timeout = 60'000;
            if (auto const due = keepalive.deadline())
                timeout = std::min(timeout, millis_until(*due));
            if (close_deadline && !m_output_held)
                timeout = std::min(timeout, millis_until(*close_deadline));
            if (writing() && ssh_channel_window_size(channel) > 0)
                timeout = 0;
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLOUT)
                (void)ssh_blocking_flush(session, 0);
        }
    }

    App& m_app;
    std::string m_session_id;
    TermInputReceiver m_input;
    std::unique_ptr<ChannelWriter> m_on_data;
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pending_offset = 0;
    std::array<std::uint8_t, 65536> m_buffer {};
    std::vector<std::uint8_t> m_gathered;
    ssh_counter_struct m_socket_counter {};
    std::optional<int> m_exit_status;
    // The page has not taken all output yet: no more is read from the server until it has.
    bool m_output_held = false;
    // libssh holds output that came while it was held.
    bool m_output_kept = false;
    bool m_output_failed = false;
};

} // namespace

void start_ssh_shell(App& app, std::string session_id, ResolvedSession resolved, std::uint32_t cols,
    std::uint32_t rows, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data)
{
    auto task = std::make_shared<ShellTask>(app, std::move(session_id), std::move(input), std::move(on_data));
    auto shared_resolved = std::make_shared<ResolvedSession>(std::move(resolved));
    start_session_thread(
        app, [task, shared_resolved, cols, rows] { task->run(std::move(*shared_resolved), cols, rows); });
}
