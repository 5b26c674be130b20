/*
 * Runs one Telnet session from connect to close on a single thread. The loop waits on two
 * descriptors, the socket and the wake descriptor of the input channel: received bytes go through
 * the parser, whose replies return to the server and whose output goes to the view, while input is
 * escaped and sent. The window size is kept here because the parser needs it when the server asks.
 * Either side can end the loop, and after it the registry entry, the state, the socket and the
 * view's channel are closed down in that order.
 */
#include "term/telnet_session.h"

#include "commands/command_error.h"
#include "commands/session_state.h"
#include "net/tcp_connect.h"
#include "state/app.h"
#include "state/session_thread.h"
#include "term/telnet_parser.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool write_all(int fd, std::span<std::uint8_t const> bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would by default end the whole program.
        auto const written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Session thread; others reach it only through its input channel.
class TelnetTask {
public:
    TelnetTask(App& app, std::string session_id, std::uint32_t cols, std::uint32_t rows,
        TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data)
        : m_app(app)
        , m_session_id(std::move(session_id))
        , m_cols(cols)
        , m_rows(rows)
        , m_input(std::move(input))
        , m_on_data(std::move(on_data))
    {
    }

    void run(std::string const& host, std::uint16_t port)
    {
        auto& cut = m_input.cut();
        auto socket = open_tcp(host, port, cut.fd());
        if (!socket) {
            // Nothing can reach a session that never connected, so its entry goes at once.
            unregister_own_terminal(m_app.terms(), m_session_id, m_input);
            emit_session_state(m_app, m_session_id, "error", command_error_text(socket.error()));
            end_output();
            return;
        }
        m_socket = std::move(*socket);
        // A close shuts the socket down, so that a send to a server that never reads returns.
        auto const held = cut.hold(m_socket.get());
        emit_session_state(m_app, m_session_id, "connected", std::nullopt);
        pump();
        // Removed before the state is sent, so a reaction to "disconnected" does not meet the old
        // entry.
        unregister_own_terminal(m_app.terms(), m_session_id, m_input);
        emit_session_state(m_app, m_session_id, "disconnected", std::nullopt);
        (void)shutdown(m_socket.get(), SHUT_WR);
        m_socket.reset();
        end_output();
    }

private:
    // The reset makes a second call do nothing.
    void end_output()
    {
        if (m_on_data)
            m_on_data->end();
        m_on_data.reset();
    }

    // False once the session must end.
    bool take_socket()
    {
        auto const read = recv(m_socket.get(), m_buffer.data(), m_buffer.size(), 0);
        if (read < 0 && errno == EINTR)
            return true;
        // 0 is the server's orderly close and ends the session just as an error does.
        if (read <= 0)
            return false;
        auto const received
            = m_parser.feed(std::span(m_buffer.data(), static_cast<std::size_t>(read)), m_cols, m_rows);
        // Replies go first, so the server has its answer even when the view turns out to be gone.
        // A read made up of commands alone sends the view nothing.
        if (!received.replies.empty() && !write_all(m_socket.get(), received.replies))
            return false;
        if (!received.output.empty() && !m_on_data->send(received.output))
            return false;
        return true;
    }

    // False once the session must end.
    bool take_input()
    {
        // A wake-up without a message is no end; the loop just polls again.
        auto input = m_input.try_next();
        if (!input)
            return true;
        if (auto const* data = std::get_if<TermData>(&*input))
            return write_all(m_socket.get(), telnet_escape(data->bytes));
        if (auto const* resize = std::get_if<TermResize>(&*input)) {
            // Stored even before NAWS is agreed: take_socket hands the parser the latest size, so
            // a later request is answered with it.
            m_cols = resize->cols;
            m_rows = resize->rows;
            if (m_parser.naws_agreed())
                (void)write_all(m_socket.get(), naws_subnegotiation(m_cols, m_rows));
            return true;
        }
        // What remains is TermClose.
        return false;
    }

    // Handles at most one input message and one socket read in a round, so a flood on one side
    // cannot shut out the other.
    void pump()
    {
        std::minstd_rand coin(std::random_device {}());
        while (true) {
            std::array<pollfd, 2> fds { { { m_socket.get(), POLLIN, 0 }, { m_input.wake_fd(), POLLIN, 0 } } };
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Any event counts, not just POLLIN: a hang-up or error also leads to recv, whose
            // result then ends the session.
            bool const socket_ready = fds[0].revents != 0;
            bool const input_ready = fds[1].revents != 0;
            // With both ready, the coin picks who goes first: even means input then socket, odd
            // the reverse. With one ready, that one is served without a toss of consequence.
            bool const input_first = input_ready && (!socket_ready || coin() % 2 == 0);
            if (input_first && !take_input())
                return;
            if (socket_ready && !take_socket())
                return;
            if (input_ready && !input_first && !take_input())
                return;
        }
    }

    App& m_app;
    std::string m_session_id;
    std::uint32_t m_cols;
    std::uint32_t m_rows;
    TermInputReceiver m_input;
    std::unique_ptr<ChannelWriter> m_on_data;
    UniqueFd m_socket;
    TelnetParser m_parser;
    // Part of the task, which make_shared puts on the heap, so the 16 KiB do not weigh on the
    // thread's stack.
    std::array<std::uint8_t, 16384> m_buffer {};
};

} // namespace

void start_telnet(App& app, std::string session_id, std::string host, std::uint16_t port, std::uint32_t cols,
    std::uint32_t rows, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data)
{
    // Shared because the task is move-only at best while the lambda should stay copyable; the last
    // copy of the lambda to go frees the task.
    auto task = std::make_shared<TelnetTask>(
        app, std::move(session_id), cols, rows, std::move(input), std::move(on_data));
    start_session_thread(app, [task, host = std::move(host), port] { task->run(host, port); });
}
