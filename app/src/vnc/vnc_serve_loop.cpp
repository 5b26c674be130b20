/*
 * Runs a connected session on one thread by polling three descriptors: the server's socket, a
 * periodic timer and the wake descriptor of the command channel. Each pass first empties the
 * library's read buffer, then waits, then serves whichever sources are ready. Server messages go
 * through the library and its callbacks, whose faults are looked at after each message; ticks
 * request updates, and commands are turned into RFB input messages. The first handler that reports
 * an end stops the loop, and its text, if there is one, becomes the session's end message.
 */
#include "vnc/vnc_serve_loop.h"

#include "handle/unique_fd.h"
#include "vnc/vnc_library_log.h"
#include "vnc/vnc_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fmt/format.h>
#include <poll.h>
#include <random>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Ticks every 40 ms, the first at once.
UniqueFd refresh_timer()
{
    UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    itimerspec period {};
    // A value of zero would disarm the timer, so the first tick is set one nanosecond ahead.
    period.it_value.tv_nsec = 1;
    period.it_interval.tv_nsec = 40'000'000;
    timerfd_settime(timer.get(), 0, &period, nullptr);
    return timer;
}

bool ready(pollfd const& entry)
{
    // Hang-ups and errors count as ready too, so that the handler runs into the failure; otherwise
    // poll would return at once on every pass with nothing served.
    return entry.revents & (POLLIN | POLLHUP | POLLERR);
}

} // namespace

VncServeLoop::VncServeLoop(rfbClient* client, VncCommandReceiver& commands, bool view_only,
    std::optional<std::string> const& fault, VncFrameSink const& frames)
    : m_client(client)
    , m_commands(commands)
    , m_view_only(view_only)
    , m_fault(fault)
    , m_frames(frames)
{
}

VncEndText VncServeLoop::run()
{
    auto const timer = refresh_timer();
    std::minstd_rand shuffle_source(std::random_device {}());
    enum Source { Server, Tick, Command };
    // The enumerators double as indexes into fds, so the pollfd entries below have to stay in the
    // order of Source. Only this array is shuffled.
    std::array<Source, 3> order { Server, Tick, Command };
    while (true) {
        // The library reads ahead into its own buffer, which poll cannot see.
        while (m_client->buffered > 0) {
            if (auto end = take_server_message())
                return *end;
        }
        std::array<pollfd, 3> fds { pollfd { m_client->sock, POLLIN, 0 }, pollfd { timer.get(), POLLIN, 0 },
            pollfd { m_commands.wake_fd(), POLLIN, 0 } };
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        std::ranges::shuffle(order, shuffle_source);
        for (auto const source : order) {
            if (!ready(fds[source]))
                continue;
            if (source == Server) {
                if (auto end = take_server_message())
                    return *end;
            } else if (source == Tick) {
                // Reading resets the timer's expiry count; left unread, the descriptor would stay
                // ready. Missed ticks collapse into one request: after a stall of 200 ms the count
                // is about 5, yet one request is sent.
                std::uint64_t expirations = 0;
                (void)!read(timer.get(), &expirations, sizeof expirations);
                if (!SendIncrementalFramebufferUpdateRequest(m_client))
                    return std::nullopt;
            } else if (!take_command()) {
                return std::nullopt;
            }
        }
    }
}

std::optional<VncEndText> VncServeLoop::take_server_message()
{
    // Makes sure the end message below quotes a line from this call and not an older one.
    clear_vnc_last_line();
    bool const handled = HandleRFBServerMessage(m_client);
    // A callback's fault is reported ahead of the call's own result, so it ends the session even
    // when the message counted as handled.
    if (m_fault)
        return m_fault;
    // An outer value holding an empty text means an end without a message, while a plain nullopt
    // tells run to go on.
    if (m_frames.channel_gone())
        return VncEndText {};
    if (handled)
        return std::nullopt;
    // A close shuts the socket down, which fails the read that waited.
    if (m_commands.closing())
        return VncEndText {};
    return VncEndText { fmt::format("Verbindung unterbrochen: {}", vnc_last_line()) };
}

bool VncServeLoop::take_command()
{
    // At most one command is taken per pass, and a wake-up that finds the queue empty is no reason
    // to end.
    auto command = m_commands.try_next();
    if (!command)
        return true;
    // Any command other than a batch of inputs ends the loop.
    auto* inputs = std::get_if<VncInputs>(&*command);
    if (!inputs)
        return false;
    for (auto& input : inputs->events)
        forward(input);
    return true;
}

void VncServeLoop::forward(VncInput& input)
{
    if (auto const* key = std::get_if<VncKey>(&input)) {
        if (!m_view_only)
            (void)SendKeyEvent(m_client, key->key, key->down ? TRUE : FALSE);
        return;
    }
    if (auto const* pointer = std::get_if<VncPointer>(&input)) {
        if (!m_view_only)
            (void)SendPointerEvent(m_client, pointer->x, pointer->y, pointer->buttons);
        return;
    }
    // Keys and pointer events have returned above, so this has to be clipboard text; std::get
    // would throw on anything else. It is sent in a view-only session as well.
    auto text = cut_text_to_server(std::get<VncClipboard>(input).text);
    (void)SendClientCutText(m_client, text.data(), static_cast<int>(text.size()));
}
