#include "vnc/vnc_session.h"

#include "commands/command_error.h"
#include "commands/session_state.h"
#include "net/tcp_connect.h"
#include "state/app.h"
#include "state/session_thread.h"
#include "vnc/vnc_frame_sink.h"
#include "vnc/vnc_handshake.h"
#include "vnc/vnc_library_log.h"
#include "vnc/vnc_serve_loop.h"
#include "vnc/vnc_text.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <unistd.h>

#include <rfb/rfbclient.h>

namespace {

int tag_storage;
void* const client_tag = &tag_storage;

// One session from its connect to its end: the client's callbacks reach it through the client's
// data. Session thread only.
class VncTask {
public:
    VncTask(App& app, VncSessionStart start)
        : m_app(app)
        , m_start(std::move(start))
        , m_frames(m_start.on_frame.get())
    {
    }

    void run()
    {
        auto const message = connect_and_serve();
        m_frames.release();
        unregister_own_vnc_session(m_app.vnc_sessions(), m_start.session_id, m_start.commands);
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
    static VncTask& of(rfbClient* client)
    {
        return *static_cast<VncTask*>(rfbClientGetClientData(client, client_tag));
    }

    VncEndText connect_and_serve()
    {
        auto& cut = m_start.commands.cut();
        auto socket = open_tcp(m_start.host, m_start.port, cut.fd());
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
            return fmt::format("VNC-Fehler: {}", std::strerror(errno));
        auto const held = cut.hold(socket->get());

        install_vnc_library_log();
        clear_vnc_last_line();
        rfbClient* client = rfbGetClient(8, 3, 4);
        if (!client) {
            ::close(library_fd);
            return vnc_last_line();
        }
        set_up(client, library_fd);
        if (auto const end = handshake(client, socket->get()))
            return *end;
        emit_session_state(m_app, m_start.session_id, "connected", std::nullopt);
        m_frames.connect();
        auto end = VncServeLoop(client, m_start.commands, m_start.view_only, m_fault, m_frames).run();
        rfbClientCleanup(client);
        return end;
    }

    // Set when the session ends before it is connected: the outer optional.
    std::optional<VncEndText> handshake(rfbClient* client, int socket_fd)
    {
        auto const handshake = run_vnc_handshake(client, socket_fd, !m_start.password.empty());
        if (handshake != VncHandshakeEnd::Done) {
            if (m_fault)
                return m_fault;
            if (m_start.commands.cut().is_cut())
                return VncEndText {};
            if (handshake == VncHandshakeEnd::TimedOut)
                return fmt::format(
                    "Zeitüberschreitung beim Verbinden mit {}:{}.", m_start.host, m_start.port);
            return handshake_failure_text(vnc_last_line());
        }
        if (send_vnc_encodings(client))
            return std::nullopt;
        rfbClientCleanup(client);
        if (m_start.commands.cut().is_cut())
            return VncEndText {};
        return fmt::format("VNC-Fehler: {}", vnc_last_line());
    }

    void set_up(rfbClient* client, int fd)
    {
        rfbClientSetClientData(client, client_tag, this);
        client->sock = fd;
        client->listenSpecified = TRUE;
        std::free(client->serverHost);
        client->serverHost = strdup(m_start.host.c_str());
        client->serverPort = m_start.port;
        client->appData.shareDesktop = TRUE;
        client->appData.encodingsString = "tight zrle copyrect raw";
        client->appData.enableJPEG = FALSE;
        client->appData.useRemoteCursor = FALSE;
        client->canHandleNewFBSize = TRUE;
        client->MallocFrameBuffer = on_size;
        client->GotFrameBufferUpdate = on_update;
        client->GotCopyRect = on_copy;
        client->GotFillRect = on_fill;
        client->GotBitmap = on_bitmap;
        client->GotJpeg = on_jpeg;
        client->GotXCutText = on_cut_text;
        client->GetPassword = on_password;
    }

    // The first fault of the server ends the session; later callbacks of the same message do nothing.
    void fault(std::string text)
    {
        if (!m_fault)
            m_fault = std::move(text);
    }

    // The library is C: no exception may unwind through it, so every callback body runs here, and a
    // failure (memory above all) ends the session instead of the program.
    template <typename Body>
    static auto guarded(rfbClient* client, auto failed, Body&& body)
    {
        auto& task = of(client);
        if (task.m_fault)
            return failed;
        try {
            return body(task);
        } catch (std::bad_alloc const&) {
            task.fault("Verbindung unterbrochen: nicht genug Speicher für den Bildschirm des VNC-Servers.");
        } catch (std::exception const& error) {
            task.fault(fmt::format("Verbindung unterbrochen: {}", error.what()));
        }
        return failed;
    }

    // The sink's fault becomes the session's. False on a fault.
    bool drawn(std::expected<void, std::string> result)
    {
        if (result)
            return true;
        fault(std::move(result.error()));
        return false;
    }

    static rfbBool on_size(rfbClient* client)
    {
        return guarded(client, rfbBool { FALSE }, [client](VncTask& task) -> rfbBool {
            client->frameBuffer = nullptr;
            auto const pixels = task.m_frames.resize(client->width, client->height);
            if (!pixels) {
                task.fault(pixels.error());
                return FALSE;
            }
            client->frameBuffer = *pixels;
            if (!std::exchange(task.m_library_encodings_held, true))
                hold_back_library_encodings(client);
            return TRUE;
        });
    }

    static void on_update(rfbClient* client, int x, int y, int w, int h)
    {
        guarded(client, 0, [=](VncTask& task) {
            task.drawn(task.m_frames.decoded(x, y, w, h));
            return 0;
        });
    }

    static void on_copy(rfbClient* client, int src_x, int src_y, int w, int h, int dest_x, int dest_y)
    {
        guarded(client, 0, [=](VncTask& task) {
            task.drawn(task.m_frames.copy(src_x, src_y, w, h, dest_x, dest_y));
            return 0;
        });
    }

    // Subrectangles of RRE, Hextile and the tiles of the other encodings: the library's own versions
    // skip one outside the screen quietly, these end the session.
    static void on_fill(rfbClient* client, int x, int y, int w, int h, std::uint32_t colour)
    {
        guarded(client, 0, [=](VncTask& task) {
            task.drawn(task.m_frames.fill(x, y, w, h, colour));
            return 0;
        });
    }

    static void on_bitmap(rfbClient* client, std::uint8_t const* buffer, int x, int y, int w, int h)
    {
        guarded(client, 0, [=](VncTask& task) {
            task.drawn(task.m_frames.bitmap(buffer, x, y, w, h));
            return 0;
        });
    }

    static rfbBool on_jpeg(
        rfbClient* client, std::uint8_t const* buffer, int length, int x, int y, int w, int h)
    {
        return guarded(client, rfbBool { FALSE }, [=](VncTask& task) -> rfbBool {
            std::span const image { buffer, static_cast<std::size_t>(std::max(length, 0)) };
            return task.drawn(task.m_frames.jpeg(image, x, y, w, h)) ? TRUE : FALSE;
        });
    }

    static void on_cut_text(rfbClient* client, char const* text, int length)
    {
        guarded(client, 0, [=](VncTask& task) {
            nlohmann::ordered_json payload;
            payload["sessionId"] = task.m_start.session_id;
            payload["text"] = cut_text_from_server({ text, static_cast<std::size_t>(std::max(length, 0)) });
            task.m_app.host().broadcast("vnc://clipboard", payload.dump());
            return 0;
        });
    }

    // The library wipes and frees what this returns.
    static char* on_password(rfbClient* client)
    {
        return guarded(client, static_cast<char*>(nullptr),
            [](VncTask& task) { return strdup(task.m_start.password.c_str()); });
    }

    App& m_app;
    VncSessionStart m_start;
    VncFrameSink m_frames;
    std::optional<std::string> m_fault;
    bool m_library_encodings_held = false;
};

} // namespace

void start_vnc_session(App& app, VncSessionStart start)
{
    auto task = std::make_shared<VncTask>(app, std::move(start));
    start_session_thread(app, [task] {
        // A write to a socket that a close shut down must fail with EPIPE, not end the process.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        task->run();
    });
}
