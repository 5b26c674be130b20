/*
 * Carries one VNC session from TCP connect through handshake and serve loop to its final state
 * event, all on a thread of its own. The task owns the start data, the frame sink and the library
 * callbacks for that whole time. Each stage returns either "go on" or an end, and an end is a
 * message for an error or nothing for a close. A single exit path in run then releases the sink,
 * unregisters the session, emits the state and drops the password and the frame channel.
 */
#include "vnc/vnc_session.h"

#include "commands/command_error.h"
#include "commands/session_state.h"
#include "error/errno_text.h"
#include "net/tcp_connect.h"
#include "state/app.h"
#include "state/session_thread.h"
#include "vnc/vnc_client.h"
#include "vnc/vnc_client_callbacks.h"
#include "vnc/vnc_frame_sink.h"
#include "vnc/vnc_handshake.h"
#include "vnc/vnc_library_log.h"
#include "vnc/vnc_serve_loop.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <unistd.h>

#include <rfb/rfbclient.h>

namespace {

// One session from its connect to its end. Session thread only.
class VncTask {
public:
    // The callback captures this, so the task has to stay at one address for as long as the client
    // can call back.
    VncTask(App& app, VncSessionStart start)
        : m_app(app)
        , m_start(std::move(start))
        , m_frames(m_start.on_frame.get())
        , m_callbacks(
              m_frames, m_start.password, [this](std::string text) { broadcast_cut_text(std::move(text)); })
    {
    }

    void run()
    {
        auto const message = connect_and_serve();
        // The sink was built on the raw pointer of on_frame, so it is released before that writer
        // is ended and destroyed below.
        m_frames.release();
        unregister_own_vnc_session(m_app.vnc_sessions(), m_start.session_id, m_start.commands);
        // Being set is what marks an error, not the text: an empty string still gives the state
        // "error".
        if (message)
            emit_session_state(m_app, m_start.session_id, "error", message);
        else
            emit_session_state(m_app, m_start.session_id, "disconnected", std::nullopt);
        m_start.password.clear();
        if (m_start.on_frame)
            m_start.on_frame->end();
        m_start.on_frame.reset();
    }

private:
    VncEndText connect_and_serve()
    {
        auto& cut = m_start.commands.cut();
        auto socket = open_tcp(m_start.host, m_start.port, cut.fd());
        // Asked before the socket's own error, so a close during the connect ends quietly and
        // isn't reported as a failed connection.
        if (cut.is_cut())
            return std::nullopt;
        if (!socket)
            return command_error_text(socket.error());
        int const on = 1;
        (void)setsockopt(socket->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The library closes its descriptor itself, also inside a failed handshake; the session keeps
        // the socket open on its own one until the end, so a close or the deadline never reaches a
        // number used again meanwhile.
        int const library_fd = fcntl(socket->get(), F_DUPFD_CLOEXEC, 0);
        if (library_fd < 0)
            return fmt::format("VNC-Fehler: {}", errno_text(errno));
        // Locals are destroyed in reverse order: the client first, then this hold, then the
        // socket. The cut has thus let go of the descriptor before its number is closed.
        auto const held = cut.hold(socket->get());

        // Hooked before the client is created, so that a failure there already has a line to show.
        install_vnc_library_log();
        clear_vnc_last_line();
        // 8 bits a sample, 3 samples and 4 bytes a pixel: the framebuffer's 32-bit pixels.
        VncClient client(rfbGetClient(8, 3, 4));
        // Without a client nobody has taken over the duplicate, so it is closed by hand; from
        // set_up on it belongs to the client.
        if (!client) {
            ::close(library_fd);
            return vnc_last_line();
        }
        set_up(client.get(), library_fd);
        if (auto const end = handshake(client, socket->get()))
            return *end;
        emit_session_state(m_app, m_start.session_id, "connected", std::nullopt);
        m_frames.connect();
        return VncServeLoop(client.get(), m_start.commands, m_start.view_only, m_callbacks.fault(), m_frames)
            .run();
    }

    // Set when the session ends before it is connected: the outer optional.
    std::optional<VncEndText> handshake(VncClient& client, int socket_fd)
    {
        auto const handshake = run_vnc_handshake(client, socket_fd, !m_start.password.empty());
        if (handshake != VncHandshakeEnd::Done) {
            // The order picks the most specific cause. A callback's fault comes first; then a
            // close, whose broken reads would otherwise look like a server failure; then the
            // deadline; and the library's last line only when none of these applies.
            if (m_callbacks.fault())
                return m_callbacks.fault();
            if (m_start.commands.cut().is_cut())
                return VncEndText {};
            if (handshake == VncHandshakeEnd::TimedOut)
                return fmt::format(
                    "Zeitüberschreitung beim Verbinden mit {}:{}.", m_start.host, m_start.port);
            return handshake_failure_text(vnc_last_line());
        }
        if (send_vnc_encodings(client.get()))
            return std::nullopt;
        if (m_start.commands.cut().is_cut())
            return VncEndText {};
        return fmt::format("VNC-Fehler: {}", vnc_last_line());
    }

    void set_up(rfbClient* client, int fd)
    {
        m_callbacks.hook(client);
        client->sock = fd;
        // Tells the library that the connection already exists, so its initialisation uses sock
        // instead of connecting by itself.
        client->listenSpecified = TRUE;
        // The library releases this string with free, so the replacement has to come from malloc,
        // as strdup's does.
        std::free(client->serverHost);
        client->serverHost = strdup(m_start.host.c_str());
        client->serverPort = m_start.port;
        client->appData.shareDesktop = TRUE;
        // In order of preference. The client keeps the pointer only, which a string literal
        // satisfies for the whole run.
        client->appData.encodingsString = "tight zrle copyrect raw";
        // Without JPEG the tight encoding stays lossless.
        client->appData.enableJPEG = FALSE;
        client->appData.useRemoteCursor = FALSE;
        client->canHandleNewFBSize = TRUE;
    }

    // The text has to be valid UTF-8 by now, as dump throws on anything else.
    void broadcast_cut_text(std::string text)
    {
        nlohmann::ordered_json payload;
        payload["sessionId"] = m_start.session_id;
        payload["text"] = std::move(text);
        m_app.host().broadcast("vnc://clipboard", payload.dump());
    }

    App& m_app;
    // Declared ahead of the sink and the callbacks because members are built in this order and
    // both are constructed from it.
    VncSessionStart m_start;
    VncFrameSink m_frames;
    VncClientCallbacks m_callbacks;
};

} // namespace

void start_vnc_session(App& app, VncSessionStart start)
{
    // The task holds a unique_ptr and cannot be copied; sharing it keeps the lambda copyable, and
    // the last copy destroys the task.
    auto task = std::make_shared<VncTask>(app, std::move(start));
    start_session_thread(app, [task] {
        // A write to a socket that a close shut down must fail with EPIPE, not end the process.
        sigset_t pipe_signal;
        // The mask applies to this thread and to threads it starts, not to the rest of the
        // process.
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        task->run();
    });
}
