/*
 * Resolves a host name and tries its addresses in turn until one accepts a TCP connection. The
 * lookup runs on a detached thread that shares a reference-counted result with the caller, who
 * waits for it only until the deadline. Each connect is then started non-blocking and waited for
 * with poll under the same deadline. Running out of time ends the whole attempt, while any other
 * failure moves on to the next address.
 */
#include "vnc/vnc_tcp.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// getaddrinfo cannot be cancelled, so it runs on a thread of its own that may outlive the wait.
struct Resolution {
    // Guards the fields below until done is set; after that the resolver writes nothing more and
    // the caller reads the list without the lock.
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    int status = 0;
    addrinfo* list = nullptr;
    ~Resolution()
    {
        // Runs for whichever side lets go last: usually the caller, or the resolver thread when
        // the caller has already timed out.
        if (list)
            freeaddrinfo(list);
    }
};

} // namespace

std::expected<UniqueFd, std::string> connect_tcp(std::string const& host, std::uint16_t port)
{
    // A fixed point in time, not a duration per step: if the lookup takes 4 seconds, 11 are left
    // for all the addresses together.
    auto const deadline = Clock::now() + std::chrono::seconds(15);
    auto const timed_out = [&] {
        return std::unexpected(fmt::format("Zeitüberschreitung beim Verbinden mit {}:{}.", host, port));
    };
    auto const unreachable = [&](std::string_view reason) {
        return std::unexpected(fmt::format("{}:{} ist nicht erreichbar: {}", host, port, reason));
    };

    auto resolution = std::make_shared<Resolution>();
    // Everything is captured by value, since the thread may still be running after connect_tcp has
    // returned and its references are gone.
    std::thread([resolution, host, port] {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        int const status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
        // Locked only after the lookup has returned, so a slow lookup cannot keep the caller from
        // timing out.
        std::scoped_lock lock(resolution->mutex);
        resolution->status = status;
        resolution->list = list;
        resolution->done = true;
        resolution->done_signal.notify_all();
    }).detach();
    {
        std::unique_lock lock(resolution->mutex);
        // The predicate covers a lookup that finished before the wait began, as well as spurious
        // wake-ups.
        if (!resolution->done_signal.wait_until(lock, deadline, [&] { return resolution->done; }))
            return timed_out();
        if (resolution->status != 0)
            return unreachable(gai_strerror(resolution->status));
    }

    // Each failed address overwrites it, so the user is told the reason of the last one tried.
    int last_error = ECONNREFUSED;
    for (auto const* address = resolution->list; address; address = address->ai_next) {
        UniqueFd socket_fd(socket(
            address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol));
        if (!socket_fd) {
            last_error = errno;
            continue;
        }
        if (connect(socket_fd.get(), address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last_error = errno;
                continue;
            }
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry { socket_fd.get(), POLLOUT, 0 };
            // Time already used up counts as a timeout without polling; a negative value would
            // make poll wait without limit.
            int const ready = left.count() > 0 ? poll(&entry, 1, static_cast<int>(left.count())) : 0;
            if (ready == 0)
                return timed_out();
            // Being writable says only that the attempt is over; SO_ERROR tells how it ended, with
            // 0 for connected.
            int error = 0;
            socklen_t size = sizeof error;
            if (ready < 0 || getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            if (error != 0) {
                last_error = error;
                continue;
            }
        }
        int const on = 1;
        (void)setsockopt(socket_fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Non-blocking mode served only the timed connect; the caller gets a blocking socket.
        int const flags = fcntl(socket_fd.get(), F_GETFL);
        (void)fcntl(socket_fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        return socket_fd;
    }
    return unreachable(std::strerror(last_error));
}
