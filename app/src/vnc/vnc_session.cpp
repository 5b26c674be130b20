#include "vnc/vnc_session.h"

#include "commands/command_error.h"
#include "commands/session_state.h"
#include "net/tcp_connect.h"
#include "state/app.h"
#include "state/session_thread.h"
#include "vnc/vnc_frame.h"
#include "vnc/vnc_text.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <thread>

namespace {

// The library reports failures only through two process-wide log functions; each session thread
// keeps the last line it logged, which is the display text of a failure.
thread_local std::string t_last_line;

// The client whose handshake may still choose between None and VNC authentication.
thread_local rfbClient* t_choosing = nullptr;

// Whether the security types the server lists next, `count` of them, include None. The library has
// read the count and goes on with the types, which came in the same segment: they are in its buffer,
// else still in the socket.
bool none_offered(rfbClient* client, int count)
{
    std::array<std::uint8_t, 255> types {};
    auto const wanted = static_cast<std::size_t>(std::clamp(count, 0, 255));
    std::size_t const buffered = std::min<std::size_t>(client->buffered, wanted);
    std::memcpy(types.data(), client->bufoutptr, buffered);
    std::size_t seen = buffered;
    if (seen < wanted) {
        auto const peeked = ::recv(client->sock, types.data() + seen, wanted - seen, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            seen += static_cast<std::size_t>(peeked);
    }
    auto const offered = std::span(types).first(seen);
    return std::ranges::find(offered, std::uint8_t { rfbNoAuth }) != offered.end();
}

void keep_last_line(char const* format, ...)
{
    std::array<char, 1024> buffer {};
    va_list args;
    va_start(args, format);
    // The library takes the first of the server's types that the client accepts; None is preferred
    // whatever the server's order, so once it is offered it is the only type accepted.
    if (t_choosing && std::string_view(format) == "We have %d security types to read\n") {
        va_list count_args;
        va_copy(count_args, args);
        int const count = va_arg(count_args, int);
        va_end(count_args);
        auto* client = std::exchange(t_choosing, nullptr);
        static constexpr std::array<std::uint32_t, 1> none_only { rfbNoAuth };
        if (none_offered(client, count))
            SetClientAuthSchemes(client, none_only.data(), static_cast<int>(none_only.size()));
    }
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

using namespace std::chrono_literals;

// 256 MiB of pixels: room for an 8K panel, three 4K screens side by side or a 6K one, and small enough
// that a few bytes from a server (one fill of the whole screen) cannot make the session take gigabytes.
constexpr std::size_t max_screen_pixels = std::size_t { 8192 } * 8192;
constexpr auto handshake_deadline = 15s;

// Shuts the socket down when the handshake has not ended by the deadline, which fails the library's
// blocking read. Joined before the socket is closed.
class HandshakeDeadline {
public:
    explicit HandshakeDeadline(int socket_fd)
        : m_thread([this, socket_fd] {
            std::unique_lock lock(m_mutex);
            if (m_done_signal.wait_for(lock, handshake_deadline, [&] { return m_done; }))
                return;
            m_passed = true;
            ::shutdown(socket_fd, SHUT_RDWR);
        })
    {
    }
    HandshakeDeadline(HandshakeDeadline const&) = delete;
    HandshakeDeadline& operator=(HandshakeDeadline const&) = delete;
    ~HandshakeDeadline() { end(); }

    // True when the deadline had passed.
    bool end()
    {
        {
            std::scoped_lock lock(m_mutex);
            m_done = true;
        }
        m_done_signal.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done_signal;
    bool m_done = false;
    bool m_passed = false;
    std::thread m_thread;
};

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

        install_log_once();
        t_last_line.clear();
        rfbClient* client = rfbGetClient(8, 3, 4);
        if (!client) {
            ::close(library_fd);
            return t_last_line;
        }
        set_up(client, library_fd);
        bool handshake_done = false;
        bool deadline_passed = false;
        {
            HandshakeDeadline deadline(socket->get());
            // On failure the library has freed the client (and closed its descriptor) itself.
            t_choosing = m_start.password.empty() ? nullptr : client;
            handshake_done = rfbInitClient(client, nullptr, nullptr);
            t_choosing = nullptr;
            deadline_passed = deadline.end();
        }
        if (!handshake_done) {
            if (m_fault)
                return m_fault;
            if (cut.is_cut())
                return std::nullopt;
            if (deadline_passed)
                return fmt::format(
                    "Zeitüberschreitung beim Verbinden mit {}:{}.", m_start.host, m_start.port);
            return handshake_failure_text(t_last_line);
        }

        client->supportedMessages.client2server[rfbSetEncodings / 8]
            |= static_cast<std::uint8_t>(1u << (rfbSetEncodings % 8));
        auto const encodings = set_encodings_message();
        if (!WriteToRFBServer(client, reinterpret_cast<char const*>(encodings.data()), encodings.size())) {
            rfbClientCleanup(client);
            if (cut.is_cut())
                return std::nullopt;
            return fmt::format("VNC-Fehler: {}", t_last_line);
        }
        emit_session_state(m_app, m_start.session_id, "connected", std::nullopt);
        m_connected = true;
        for (auto const& frame : std::exchange(m_pending, {}))
            send_frame(frame);

        auto end = serve(client);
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
        client->GotFillRect = on_fill;
        client->GotBitmap = on_bitmap;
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
        if (m_fault)
            return m_fault;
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

    void send_frame(std::span<std::uint8_t const> frame)
    {
        if (!m_connected) {
            m_pending.emplace_back(frame.begin(), frame.end());
            return;
        }
        if (m_channel_gone)
            return;
        if (!m_start.on_frame || !m_start.on_frame->send(frame))
            m_channel_gone = true;
    }

    // The first fault of the server ends the session; later callbacks of the same message do nothing.
    void fault(std::string text)
    {
        if (!m_fault)
            m_fault = std::move(text);
    }

    void rect_fault(long long x, long long y, long long w, long long h, rfbClient* client)
    {
        fault(fmt::format(
            "Verbindung unterbrochen: Rechteck {}×{} bei ({}, {}) außerhalb des Bildschirms {}×{}", w, h, x,
            y, client->width, client->height));
    }

    bool inside(rfbClient* client, long long x, long long y, long long w, long long h)
    {
        if (rect_inside(x, y, w, h, static_cast<std::size_t>(std::max(client->width, 0)),
                static_cast<std::size_t>(std::max(client->height, 0))))
            return true;
        rect_fault(x, y, w, h, client);
        return false;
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

    std::span<std::uint8_t> framebuffer(rfbClient* client) const
    {
        return { client->frameBuffer, m_framebuffer_bytes };
    }

    static rfbBool on_size(rfbClient* client)
    {
        return guarded(client, rfbBool { FALSE }, [client](VncTask& task) -> rfbBool {
            auto const width = static_cast<std::size_t>(std::max(client->width, 0));
            auto const height = static_cast<std::size_t>(std::max(client->height, 0));
            task.m_framebuffer.reset();
            task.m_framebuffer_bytes = 0;
            client->frameBuffer = nullptr;
            if (width * height > max_screen_pixels) {
                task.fault(fmt::format("Der Bildschirm des VNC-Servers ist zu groß: {} × {} Pixel (höchstens "
                                       "67.108.864 Pixel, so viele wie 8192 × 8192).",
                    width, height));
                return FALSE;
            }
            auto const bytes = std::max<std::size_t>(width * height * 4, 4);
            auto* buffer = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
            if (!buffer)
                throw std::bad_alloc();
            task.m_framebuffer.reset(buffer);
            task.m_framebuffer_bytes = width * height * 4;
            client->frameBuffer = buffer;
            task.m_suppressed.reset();
            // The first call comes between the library's handshake and its SetEncodings, which would
            // add pseudo-encodings of its own (a server that acknowledges one of them later, after ours
            // replaced the list, drops the connection). Marking the message unsupported keeps it from
            // being sent; the session sends its own list once the library is done.
            if (!task.m_own_encodings) {
                task.m_own_encodings = true;
                client->supportedMessages.client2server[rfbSetEncodings / 8]
                    &= static_cast<std::uint8_t>(~(1u << (rfbSetEncodings % 8)));
            }
            task.send_frame(
                size_frame(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
            return TRUE;
        });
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
        guarded(client, 0, [=](VncTask& task) {
            if (task.m_suppressed) {
                auto const s = *std::exchange(task.m_suppressed, std::nullopt);
                if (s.x == x && s.y == y && s.width == w && s.height == h)
                    return 0;
            }
            if (!task.inside(client, x, y, w, h))
                return 0;
            auto const rect = rect_of(x, y, w, h);
            auto const rows = band_rows(rect.width);
            auto const stride = static_cast<std::size_t>(client->width);
            std::uint16_t done = 0;
            do {
                auto const band_height = std::min(rows, static_cast<std::uint16_t>(rect.height - done));
                VncRect const band { rect.x, static_cast<std::uint16_t>(rect.y + done), rect.width,
                    band_height };
                if (!write_raw_frame(task.m_band, band, task.framebuffer(client), stride)) {
                    task.rect_fault(x, y, w, h, client);
                    return 0;
                }
                task.send_frame(task.m_band);
                done = static_cast<std::uint16_t>(done + band_height);
            } while (done < rect.height && !task.m_channel_gone);
            return 0;
        });
    }

    static void on_copy(rfbClient* client, int src_x, int src_y, int w, int h, int dest_x, int dest_y)
    {
        guarded(client, 0, [=](VncTask& task) {
            if (!task.inside(client, dest_x, dest_y, w, h) || !task.inside(client, src_x, src_y, w, h))
                return 0;
            auto const rect = rect_of(dest_x, dest_y, w, h);
            auto const source_x = static_cast<std::uint16_t>(src_x);
            auto const source_y = static_cast<std::uint16_t>(src_y);
            if (!move_rect(task.framebuffer(client), static_cast<std::size_t>(client->width), rect, source_x,
                    source_y)) {
                task.rect_fault(src_x, src_y, w, h, client);
                return 0;
            }
            task.m_suppressed = rect;
            task.send_frame(copy_frame(rect, source_x, source_y));
            return 0;
        });
    }

    // Subrectangles of RRE, Hextile and the tiles of the other encodings: the library's own versions
    // skip one outside the screen quietly, these end the session.
    static void on_fill(rfbClient* client, int x, int y, int w, int h, std::uint32_t colour)
    {
        guarded(client, 0, [=](VncTask& task) {
            if (!task.inside(client, x, y, w, h) || w == 0 || h == 0)
                return 0;
            auto pixels = task.framebuffer(client);
            auto const stride = static_cast<std::size_t>(client->width);
            for (std::size_t row = 0; row < static_cast<std::size_t>(h); ++row) {
                auto* out = pixels.data() + ((static_cast<std::size_t>(y) + row) * stride + x) * 4;
                for (int column = 0; column < w; ++column, out += 4)
                    std::memcpy(out, &colour, 4);
            }
            return 0;
        });
    }

    static void on_bitmap(rfbClient* client, std::uint8_t const* buffer, int x, int y, int w, int h)
    {
        guarded(client, 0, [=](VncTask& task) {
            if (!task.inside(client, x, y, w, h) || w == 0 || h == 0)
                return 0;
            auto pixels = task.framebuffer(client);
            auto const stride = static_cast<std::size_t>(client->width);
            auto const row_bytes = static_cast<std::size_t>(w) * 4;
            for (std::size_t row = 0; row < static_cast<std::size_t>(h); ++row)
                std::memcpy(pixels.data() + ((static_cast<std::size_t>(y) + row) * stride + x) * 4,
                    buffer + row * row_bytes, row_bytes);
            return 0;
        });
    }

    static rfbBool on_jpeg(
        rfbClient* client, std::uint8_t const* buffer, int length, int x, int y, int w, int h)
    {
        return guarded(client, rfbBool { FALSE }, [=](VncTask& task) -> rfbBool {
            if (!task.inside(client, x, y, w, h))
                return FALSE;
            auto const rect = rect_of(x, y, w, h);
            task.m_suppressed = rect;
            task.send_frame(jpeg_frame(rect, { buffer, static_cast<std::size_t>(std::max(length, 0)) }));
            return TRUE;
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
    std::unique_ptr<std::uint8_t, FreeBuffer> m_framebuffer;
    std::size_t m_framebuffer_bytes = 0;
    std::optional<std::string> m_fault;
    std::optional<VncRect> m_suppressed;
    std::vector<std::vector<std::uint8_t>> m_pending;
    // The raw message being sent, kept so that its storage serves every band.
    std::vector<std::uint8_t> m_band;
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
    start_session_thread(app, [task] {
        // A write to a socket that a close shut down must fail with EPIPE, not end the process.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        task->run();
    });
}
