/*
 * Runs an open serial port on two threads, one for each direction, tied together by a shared stop
 * flag. The reader polls its own descriptor and sends what arrives to the view, while the writer
 * blocks on the input channel and writes keystrokes to the other descriptor. A hang-up makes the
 * reader report "error" and set the flag; the writer sets it as it ends, after a Close or a failed
 * write. The writer alone takes the session out of the registry and reports "disconnected", so the
 * end of the reader is not yet the end of the session.
 */
#include "term/serial_session.h"

#include "commands/session_state.h"
#include "error/errno_text.h"
#include "state/app.h"
#include "state/session_thread.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <poll.h>
#include <span>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Upper bound of one poll: an idle reader looks at the stop flag about 20 times a second, and so
// does a write that is held back.
constexpr int wait_millis = 50;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

void report_hang_up(App& app, std::string const& session_id, int error)
{
    emit_session_state(
        app, session_id, "error", fmt::format("Schnittstelle getrennt: {}", errno_text(error)));
}

// Reader thread. A port whose peer is gone polls as ready (POLLHUP, POLLERR) and reads 0 bytes for
// ever; both are a hang-up, else the thread would spin.
void serial_reader(
    App& app, std::string session_id, UniqueFd port, std::unique_ptr<ChannelWriter> on_data, StopFlag stop)
{
    std::array<std::uint8_t, 4096> buffer {};
    while (!stop->load()) {
        pollfd entry { port.get(), POLLIN, 0 };
        int const ready = poll(&entry, 1, wait_millis);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            report_hang_up(app, session_id, errno);
            stop->store(true);
            break;
        }
        if (ready == 0)
            continue;
        // poll sets these three bits without being asked for them. It leaves errno alone here, so
        // EIO is reported.
        if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            report_hang_up(app, session_id, EIO);
            stop->store(true);
            break;
        }
        auto const read = ::read(port.get(), buffer.data(), buffer.size());
        // Readiness is no promise of bytes: with none there, or after a signal, the loop goes back
        // to the poll.
        if (read < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (read <= 0) {
            // A read of 0 bytes sets no errno either, and an old value would give a misleading
            // text.
            report_hang_up(app, session_id, read == 0 ? EIO : errno);
            stop->store(true);
            break;
        }
        // The view is gone: end quietly, the writer goes on until Close.
        if (!on_data->send(std::span(buffer.data(), static_cast<std::size_t>(read))))
            return;
    }
    // Reached after a hang-up or the stop flag; a failed send returns above without it.
    on_data->end();
}

// Waits for room while flow control (XOFF, CTS low) holds the port back; only an error, a Close or
// the stop flag ends the wait.
bool write_all(
    int fd, std::span<std::uint8_t const> bytes, TermInputReceiver const& input, StopFlag const& stop)
{
    while (!bytes.empty()) {
        auto const written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            // The port may take a part: of 10 bytes with 4 written, the next turn starts at the
            // fifth.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Looked at only when a write made no progress, so bytes the port still accepts go out
        // even with a Close pending.
        if (stop->load() || input.closing())
            return false;
        pollfd entry { fd, POLLOUT, 0 };
        (void)poll(&entry, 1, wait_millis);
    }
    return true;
}

// Writer thread: its blocking wait for input involves no pool thread.
void serial_writer(App& app, std::string session_id, UniqueFd port, TermInputReceiver input, StopFlag stop)
{
    while (true) {
        auto message = input.next();
        // A TermResize matches neither branch and is dropped, as a serial line has no window size
        // to tell.
        if (auto const* data = std::get_if<TermData>(&message)) {
            if (!write_all(port.get(), data->bytes, input, stop))
                break;
        } else if (std::holds_alternative<TermClose>(message)) {
            break;
        }
        if (stop->load())
            break;
    }
    // The flag comes first to release the reader. The entry goes before the state is sent, so
    // whoever acts on "disconnected" no longer finds this session under the id.
    stop->store(true);
    unregister_own_terminal(app.terms(), session_id, input);
    emit_session_state(app, session_id, "disconnected", std::nullopt);
}

} // namespace

std::expected<void, std::string> start_serial_session(App& app, std::string const& session_id, UniqueFd port,
    UniqueFd clone, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data)
{
    // The move-only objects sit behind shared pointers so that both lambdas stay copyable; the
    // thread that runs a lambda moves the object out, which works once.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto reader_port = std::make_shared<UniqueFd>(std::move(clone));
    auto writer_port = std::make_shared<UniqueFd>(std::move(port));
    auto view = std::make_shared<std::unique_ptr<ChannelWriter>>(std::move(on_data));
    auto receiver = std::make_shared<TermInputReceiver>(std::move(input));
    try {
        start_session_thread(app, [&app, session_id, reader_port, view, stop] {
            serial_reader(app, session_id, std::move(*reader_port), std::move(*view), stop);
        });
    } catch (std::system_error const& error) {
        return std::unexpected(std::string(error.what()));
    }
    try {
        start_session_thread(app, [&app, session_id, writer_port, receiver, stop] {
            serial_writer(app, session_id, std::move(*writer_port), std::move(*receiver), stop);
        });
    } catch (std::system_error const& error) {
        // The reader is already running and ends by the flag. The writer's lambda never ran, so
        // the receiver is still whole here and can identify its own entry.
        stop->store(true);
        unregister_own_terminal(app.terms(), session_id, *receiver);
        return std::unexpected(std::string(error.what()));
    }
    return {};
}
