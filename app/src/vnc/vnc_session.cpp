#include "vnc/vnc_session.h"

#include "commands/command_error.h"
#include "commands/session_state.h"
#include "net/tcp_connect.h"
#include "state/app.h"
#include "vnc/vnc_frame.h"
#include "vnc/vnc_text.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <rfb/rfbclient.h>
#include <sys/timerfd.h>
#include <thread>

namespace {

// The library reports failures only through two process-wide log functions; each session thread
// keeps the last line it logged, which is the display text of a failure.
thread_local std::string t_last_line;

void keep_last_line(char const* format, ...)
{
    std::array<char, 1024> buffer {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    std::string_view line(buffer.data());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (!line.empty())
        t_last_line = line;
}

void install_log_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rfbClientLog = keep_last_line;
        rfbClientErr = keep_last_line;
    });
}

// Tight, ZRLE, CopyRect, Raw and the DesktopSize pseudo-encoding, as a SetEncodings message.
constexpr std::array<std::int32_t, 5> offered_encodings { 7, 16, 1, 0, -223 };

std::array<std::uint8_t, 4 + 4 * offered_encodings.size()> set_encodings_message()
{
    std::array<std::uint8_t, 4 + 4 * offered_encodings.size()> message {};
    message[0] = 2;
    message[3] = static_cast<std::uint8_t>(offered_encodings.size());
    for (std::size_t i = 0; i < offered_encodings.size(); ++i) {
        auto const value = static_cast<std::uint32_t>(offered_encodings[i]);
        for (std::size_t b = 0; b < 4; ++b)
            message[4 + i * 4 + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
    }
    return message;
}

int tag_storage;
void* const client_tag = &tag_storage;

class VncTask {
public:
    VncTask(App& app, VncSessionStart start)
        : m_app(app)
        , m_start(std::move(start))
    {
    }

    void run()
    {
        auto const message = connect_and_serve();
        m_framebuffer.reset();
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
    struct FreeBuffer {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    static VncTask& of(rfbClient* client)
    {
        return *static_cast<VncTask*>(rfbClientGetClientData(client, client_tag));
    }

    // The end message, or none for an end by close.
    std::optional<std::string> connect_and_serve()
    {
        auto socket = open_tcp(m_start.host, m_start.port);
        if (!socket)
            return command_error_text(socket.error());
        int const on = 1;
        (void)setsockopt(socket->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        install_log_once();
        t_last_line.clear();
        rfbClient* client = rfbGetClient(8, 3, 4);
        if (!client)
            return fmt::format("VNC-Fehler: {}", t_last_line);
        set_up(client, socket->release());
        // On failure the library has freed the client (and closed the socket) itself.
        if (!rfbInitClient(client, nullptr, nullptr))
            return handshake_failure_text(t_last_line);

        client->supportedMessages.client2server[rfbSetEncodings / 8]
            |= static_cast<std::uint8_t>(1u << (rfbSetEncodings % 8));
        auto const encodings = set_encodings_message();
        if (!WriteToRFBServer(client, reinterpret_cast<char const*>(encodings.data()), encodings.size())) {
            rfbClientCleanup(client);
            return fmt::format("VNC-Fehler: {}", t_last_line);
        }
        emit_session_state(m_app, m_start.session_id, "connected", std::nullopt);
        m_connected = true;
        m_start.commands.set_socket(client->sock);
        for (auto& frame : std::exchange(m_pending, {}))
            send_frame(std::move(frame));

        auto end = serve(client);
        m_start.commands.set_socket(-1);
        rfbClientCleanup(client);
        return end;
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
        client->GotJpeg = on_jpeg;
        client->GotXCutText = on_cut_text;
        client->GetPassword = on_password;
        // None and VNC authentication only. An empty password would fail VNC authentication anyway.
        static constexpr std::array<std::uint32_t, 2> both { rfbNoAuth, rfbVncAuth };
        static constexpr std::array<std::uint32_t, 1> none_only { rfbNoAuth };
        if (m_start.password.empty())
            SetClientAuthSchemes(client, none_only.data(), static_cast<int>(none_only.size()));
        else
            SetClientAuthSchemes(client, both.data(), static_cast<int>(both.size()));
    }

    // The end message, or none for an end by close.
    std::optional<std::string> serve(rfbClient* client)
    {
        UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
        itimerspec period {};
        period.it_value.tv_nsec = 1;
        period.it_interval.tv_nsec = 40'000'000;
        timerfd_settime(timer.get(), 0, &period, nullptr);
        std::minstd_rand shuffle_source(std::random_device {}());

        enum Source { Server, Tick, Command };
        std::array<Source, 3> order { Server, Tick, Command };
        while (true) {
            // The library reads ahead into its own buffer, which poll cannot see.
            while (client->buffered > 0) {
                if (auto end = take_server_message(client))
                    return *end;
            }
            std::array<pollfd, 3> fds { pollfd { client->sock, POLLIN, 0 }, pollfd { timer.get(), POLLIN, 0 },
                pollfd { m_start.commands.wake_fd(), POLLIN, 0 } };
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return std::nullopt;
            }
            std::ranges::shuffle(order, shuffle_source);
            for (auto const source : order) {
                if (!(fds[source].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (source == Server) {
                    if (auto end = take_server_message(client))
                        return *end;
                } else if (source == Tick) {
                    std::uint64_t expirations = 0;
                    (void)!read(timer.get(), &expirations, sizeof expirations);
                    if (!SendIncrementalFramebufferUpdateRequest(client))
                        return std::nullopt;
                } else if (!take_command(client)) {
                    return std::nullopt;
                }
            }
        }
    }

    // Set when the session ends: the outer optional; its text, or none for an end by close.
    std::optional<std::optional<std::string>> take_server_message(rfbClient* client)
    {
        t_last_line.clear();
        bool const handled = HandleRFBServerMessage(client);
        if (m_channel_gone)
            return std::optional<std::string> {};
        if (handled)
            return std::nullopt;
        // A close shuts the socket down, which fails the read that waited.
        if (m_start.commands.closing())
            return std::optional<std::string> {};
        return std::optional<std::string> { fmt::format("Verbindung unterbrochen: {}", t_last_line) };
    }

    // False to close.
    bool take_command(rfbClient* client)
    {
        auto command = m_start.commands.try_next();
        if (!command)
            return true;
        auto* inputs = std::get_if<VncInputs>(&*command);
        if (!inputs)
            return false;
        for (auto& input : inputs->events)
            forward(client, input);
        return true;
    }

    void forward(rfbClient* client, VncInput& input)
    {
        if (auto const* key = std::get_if<VncKey>(&input)) {
            if (!m_start.view_only)
                (void)SendKeyEvent(client, key->key, key->down ? TRUE : FALSE);
            return;
        }
        if (auto const* pointer = std::get_if<VncPointer>(&input)) {
            if (!m_start.view_only)
                (void)SendPointerEvent(client, pointer->x, pointer->y, pointer->buttons);
            return;
        }
        auto text = cut_text_to_server(std::get<VncClipboard>(input).text);
        (void)SendClientCutText(client, text.data(), static_cast<int>(text.size()));
    }

    void send_frame(std::vector<std::uint8_t> frame)
    {
        if (!m_connected) {
            m_pending.push_back(std::move(frame));
            return;
        }
        if (m_channel_gone)
            return;
        if (!m_start.on_frame || !m_start.on_frame->send(frame))
            m_channel_gone = true;
    }

    static rfbBool on_size(rfbClient* client)
    {
        auto& task = of(client);
        auto const width = static_cast<std::size_t>(std::max(client->width, 0));
        auto const height = static_cast<std::size_t>(std::max(client->height, 0));
        task.m_framebuffer.reset();
        client->frameBuffer = nullptr;
        auto* buffer
            = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(width * height * 4, 4), 1));
        if (!buffer)
            return FALSE;
        task.m_framebuffer.reset(buffer);
        client->frameBuffer = buffer;
        task.m_suppressed.reset();
        // The first call comes between the library's handshake and its SetEncodings, which would add
        // pseudo-encodings of its own (a server that acknowledges one of them later, after ours replaced
        // the list, drops the connection). Marking the message unsupported keeps it from being sent;
        // the session sends its own list once the library is done.
        if (!task.m_own_encodings) {
            task.m_own_encodings = true;
            client->supportedMessages.client2server[rfbSetEncodings / 8]
                &= static_cast<std::uint8_t>(~(1u << (rfbSetEncodings % 8)));
        }
        task.send_frame(size_frame(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
        return TRUE;
    }

    static VncRect rect_of(int x, int y, int w, int h)
    {
        return { static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(h) };
    }

    // The library reports every rectangle here once decoded into its framebuffer, copies and JPEG
    // rectangles too: those went out as messages of their own already.
    static void on_update(rfbClient* client, int x, int y, int w, int h)
    {
        auto& task = of(client);
        if (task.m_suppressed) {
            auto const s = *std::exchange(task.m_suppressed, std::nullopt);
            if (s.x == x && s.y == y && s.width == w && s.height == h)
                return;
        }
        if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > client->width || y + h > client->height)
            return;
        std::span<std::uint8_t const> framebuffer(
            client->frameBuffer, static_cast<std::size_t>(client->width) * client->height * 4);
        task.send_frame(raw_frame(rect_of(x, y, w, h), framebuffer, static_cast<std::size_t>(client->width)));
    }

    static void on_copy(rfbClient* client, int src_x, int src_y, int w, int h, int dest_x, int dest_y)
    {
        auto& task = of(client);
        auto const rect = rect_of(dest_x, dest_y, w, h);
        std::span<std::uint8_t> framebuffer(
            client->frameBuffer, static_cast<std::size_t>(client->width) * client->height * 4);
        move_rect(framebuffer, static_cast<std::size_t>(client->width), rect,
            static_cast<std::uint16_t>(src_x), static_cast<std::uint16_t>(src_y));
        task.m_suppressed = rect;
        task.send_frame(
            copy_frame(rect, static_cast<std::uint16_t>(src_x), static_cast<std::uint16_t>(src_y)));
    }

    static rfbBool on_jpeg(
        rfbClient* client, std::uint8_t const* buffer, int length, int x, int y, int w, int h)
    {
        auto& task = of(client);
        auto const rect = rect_of(x, y, w, h);
        task.m_suppressed = rect;
        task.send_frame(jpeg_frame(rect, { buffer, static_cast<std::size_t>(std::max(length, 0)) }));
        return TRUE;
    }

    static void on_cut_text(rfbClient* client, char const* text, int length)
    {
        auto& task = of(client);
        nlohmann::ordered_json payload;
        payload["sessionId"] = task.m_start.session_id;
        payload["text"] = cut_text_from_server({ text, static_cast<std::size_t>(std::max(length, 0)) });
        task.m_app.host().broadcast("vnc://clipboard", payload.dump());
    }

    // The library wipes and frees what this returns.
    static char* on_password(rfbClient* client) { return strdup(of(client).m_start.password.c_str()); }

    App& m_app;
    VncSessionStart m_start;
    std::unique_ptr<std::uint8_t, FreeBuffer> m_framebuffer;
    std::optional<VncRect> m_suppressed;
    std::vector<std::vector<std::uint8_t>> m_pending;
    bool m_connected = false;
    bool m_own_encodings = false;
    bool m_channel_gone = false;
};

} // namespace

std::string handshake_failure_text(std::string const& library_text)
{
    std::string lower = library_text;
    std::ranges::transform(
        lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("auth") != std::string::npos || lower.find("password") != std::string::npos)
        return "Anmeldung fehlgeschlagen – VNC-Passwort prüfen.";
    return fmt::format("VNC-Fehler: {}", library_text);
}

void start_vnc_session(App& app, VncSessionStart start)
{
    auto task = std::make_shared<VncTask>(app, std::move(start));
    std::thread([task] {
        // A write to a socket that a close shut down must fail with EPIPE, not end the process.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        task->run();
    }).detach();
}
