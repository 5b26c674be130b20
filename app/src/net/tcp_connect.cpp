/*
 * Opens a TCP connection under one deadline that covers name resolution and every connection
 * attempt. A detached thread resolves the name and hands its result over in a shared,
 * mutex-guarded block with a wake-up descriptor; the caller then tries the addresses in the
 * resolver's order with non-blocking connects. Both phases wait in the same poll helper, so the
 * cut descriptor can end either of them.
 */
#include "net/tcp_connect.h"

#include "error/errno_text.h"
#include "net/resolver_error_text.h"
#include "net/wake_fd.h"
#include "secure/thread_residue.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// getaddrinfo cannot be cancelled, so it runs on a thread of its own that may outlive the wait; its
// wake-up turns readable when it is done.
struct Resolution {
    std::mutex mutex;
    WakeFd finished;
    bool done = false;
    int status = 0;
    int error_number = 0;
    // Freed with the last owner of the block, so a list that arrives after the caller gave up is
    // released too.
    addrinfo* list = nullptr;
    ~Resolution()
    {
        if (list)
            freeaddrinfo(list);
    }
};

enum class Waited { Ready, TimedOut, Cut };

// Waits until fd polls for events, the deadline passes or cut_fd turns readable.
Waited wait_for(int fd, short events, int cut_fd, Clock::time_point deadline)
{
    while (true) {
        // Computed anew each round, so interrupted polls do not lengthen the wait. Whole
        // milliseconds only: 0.9 ms left becomes 0 and counts as timed out.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Waited::TimedOut;
        std::array<pollfd, 2> fds { pollfd { fd, events, 0 }, pollfd { cut_fd, POLLIN, 0 } };
        int const ready = poll(fds.data(), cut_fd < 0 ? 1 : 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // fd is looked at before cut_fd, so work that finished together with a cut still counts. A
        // failed poll also ends here, which is why callers check the real outcome themselves.
        if (ready < 0 || fds[0].revents != 0)
            return Waited::Ready;
        if (fds[1].revents != 0)
            return Waited::Cut;
    }
}

} // namespace

std::expected<UniqueFd, CommandError> open_tcp(std::string const& host, std::uint16_t port, int cut_fd)
{
    auto const deadline = Clock::now() + 15s;
    auto const timed_out = [&] {
        return std::unexpected(
            CommandError::message(fmt::format("Zeitüberschreitung beim Verbinden mit {}:{}.", host, port)));
    };
    auto const unreachable = [&](std::string_view reason) {
        return std::unexpected(
            CommandError::message(fmt::format("{}:{} ist nicht erreichbar: {}", host, port, reason)));
    };
    auto const cut
        = [] { return std::unexpected(CommandError::message("Der Verbindungsaufbau wurde abgebrochen.")); };

    auto resolution = std::make_shared<Resolution>();
    // The resolver starts with this thread's registers, which may hold pieces of the login read last.
    scrub_thread_residue();
    // host and port are captured as copies, because the caller's strings may be gone before
    // getaddrinfo returns.
    std::thread([resolution, host, port] {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        int const status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
        // Saved before the lock is taken, as later calls may overwrite errno.
        int const error_number = errno;
        std::scoped_lock lock(resolution->mutex);
        resolution->status = status;
        resolution->error_number = error_number;
        resolution->list = list;
        resolution->done = true;
        resolution->finished.signal();
    }).detach();
    switch (wait_for(resolution->finished.fd(), POLLIN, cut_fd, deadline)) {
    case Waited::TimedOut:
        return timed_out();
    case Waited::Cut:
        return cut();
    case Waited::Ready:
        break;
    }
    {
        std::scoped_lock lock(resolution->mutex);
        // The flag, not the wake-up, decides whether there is a result to read.
        if (!resolution->done)
            return timed_out();
        if (resolution->status != 0)
            return unreachable(resolver_error_text(resolution->status, resolution->error_number));
    }

    // Reported only if the list is empty; otherwise the last failed address sets the reason.
    int last_error = ECONNREFUSED;
    for (auto const* address = resolution->list; address; address = address->ai_next) {
        UniqueFd socket_fd(socket(
            address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol));
        if (socket_fd.get() < 0) {
            last_error = errno;
            continue;
        }
        if (connect(socket_fd.get(), address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last_error = errno;
                continue;
            }
            auto const waited = wait_for(socket_fd.get(), POLLOUT, cut_fd, deadline);
            // The deadline is shared, so one silent address ends the whole attempt: after 2 s of
            // resolving, it may use up the remaining 13 s.
            if (waited == Waited::TimedOut)
                return timed_out();
            if (waited == Waited::Cut)
                return cut();
            int error = 0;
            socklen_t size = sizeof error;
            // Writable only means that the connect has ended; SO_ERROR tells whether it succeeded.
            if (getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            if (error != 0) {
                last_error = error;
                continue;
            }
        }
        // Non-blocking mode served the bounded connect only; the caller gets a blocking socket
        // with its other flags kept.
        int const flags = fcntl(socket_fd.get(), F_GETFL);
        (void)fcntl(socket_fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        return socket_fd;
    }
    return unreachable(errno_text(last_error));
}
