/*
 * Pumps bytes both ways between a jump host's channel and one end of a socketpair, on a thread of
 * its own. Each direction has one buffer that is refilled only when empty, so a slow receiver
 * holds back its sender. Each round sends keepalives, moves what it can without blocking and then
 * polls the session, the socket and the wake descriptor. Other threads only set a flag and signal
 * the wake descriptor; the session itself is touched by the pump thread alone.
 */
#include "ssh/jump_pump.h"

#include "secure/thread_residue.h"
#include "ssh/ssh_keepalive.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

JumpPump::JumpPump(SshConnection jump, SshChannelHandle channel, UniqueFd pump_fd)
    : m_jump(std::move(jump))
    , m_channel(std::move(channel))
    , m_fd(std::move(pump_fd))
{
    // The new thread starts with this one's registers, which held the jump host's login.
    scrub_thread_residue();
    // Started last, since run() uses the members set up before it.
    m_thread = std::thread([this] { run(); });
}

JumpPump::~JumpPump()
{
    // The flag goes first so that the woken loop sees it, and the join keeps the members alive
    // until run() has returned.
    m_stop = true;
    m_wake.signal();
    m_thread.join();
}

void JumpPump::disconnect()
{
    // Only a request: libssh sessions are not for use by two threads at once, so the pump thread
    // does the disconnecting.
    m_disconnect = true;
    m_wake.signal();
}

void JumpPump::run()
{
    ssh_session const session = m_jump.session.get();
    ssh_channel const channel = m_channel.get();
    // A blocking call in one direction would stall the other and the keepalives.
    ssh_set_blocking(session, 0);
    ssh_set_counters(session, &m_socket_counter, nullptr);
    // The hop's own keepalives: the target's travel inside its channel and do not keep this one open.
    SshKeepalive keepalive(session, m_jump.keepalive_secs, m_socket_counter);
    std::vector<std::uint8_t> to_socket;
    std::vector<std::uint8_t> to_channel;
    std::array<std::uint8_t, 65536> chunk {};
    bool socket_open = true;

    while (!m_stop) {
        if (m_disconnect) {
            end_ssh_session(session);
            // ssh_disconnect frees the session's channels itself.
            (void)m_channel.release();
            return;
        }
        // First, since a keepalive may take packets in that the reads below then pass on.
        if (!keepalive.tick()) {
            // Shutting both directions lets the target session see the end of its connection at
            // once.
            shutdown(m_fd.get(), SHUT_RDWR);
            return;
        }
        // Channel to socket; reading stops while the socket holds unsent bytes (back-pressure).
        while (to_socket.empty()) {
            int const read = ssh_channel_read_nonblocking(channel, chunk.data(), chunk.size(), 0);
            // Zero or less covers no data, end of file and errors; the check after the send tells
            // an ended channel from an idle one.
            if (read <= 0)
                break;
            to_socket.assign(chunk.begin(), chunk.begin() + read);
        }
        if (!to_socket.empty()) {
            // A full socket gives EAGAIN and the bytes stay for the next round; a closed one gives
            // an error instead of SIGPIPE.
            auto const sent
                = send(m_fd.get(), to_socket.data(), to_socket.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                to_socket.erase(to_socket.begin(), to_socket.begin() + sent);
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
        }
        // The end is passed on only once the buffer is empty, so the channel's last bytes reach
        // the target session first.
        if (to_socket.empty()
            && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)
                || !ssh_is_connected(session))) {
            shutdown(m_fd.get(), SHUT_WR);
            return;
        }
        // Socket to channel, as far as the window allows.
        if (to_channel.empty() && socket_open) {
            auto const got = recv(m_fd.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (got > 0)
                to_channel.assign(chunk.begin(), chunk.begin() + got);
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                socket_open = false;
                (void)ssh_channel_send_eof(channel);
                return;
            }
        }
        if (!to_channel.empty()) {
            auto const window = ssh_channel_window_size(channel);
            if (window > 0) {
                // With 65536 bytes waiting and a window of 32768, at most 32768 go out now; the
                // rest stays at the front of the buffer.
                auto const count = std::min<std::size_t>(to_channel.size(), window);
                int const written
                    = ssh_channel_write(channel, to_channel.data(), static_cast<std::uint32_t>(count));
                if (written < 0)
                    return;
                to_channel.erase(to_channel.begin(), to_channel.begin() + written);
            }
        }

        keepalive.observe();
        std::array<pollfd, 3> fds {};
        fds[0] = { ssh_get_fd(session), POLLIN, 0 };
        // Asked for only on need: a socket is writable most of the time, and poll would return at
        // once in every round.
        if (ssh_write_waits(session))
            fds[0].events |= POLLOUT;
        short socket_events = 0;
        // While bytes wait for the channel the socket is not read, and polling it for input would
        // spin on the unread data.
        if (to_channel.empty())
            socket_events |= POLLIN;
        if (!to_socket.empty())
            socket_events |= POLLOUT;
        fds[1] = { m_fd.get(), socket_events, 0 };
        fds[2] = { m_wake.fd(), POLLIN, 0 };
        // Bytes left with the window still open can go on at once, so the poll must not sleep.
        bool const ready_now = !to_channel.empty() && ssh_channel_window_size(channel) > 0;
        int timeout = ready_now ? 0 : 1000;
        if (auto const due = keepalive.deadline()) {
            // Rounded up, since 0.4 ms cut to 0 would spin until the deadline. The clamp turns an
            // overdue deadline into 0 and, when idle, 2500 ms into 1000.
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(*due - SshKeepalive::Clock::now());
            timeout = std::clamp(static_cast<int>(left.count()), 0, timeout);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLOUT)
            (void)ssh_blocking_flush(session, 0);
        // Left undrained, the descriptor would stay readable and end every later poll at once.
        if (fds[2].revents & POLLIN)
            m_wake.drain();
    }
}
