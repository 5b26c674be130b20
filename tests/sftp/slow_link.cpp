/*
 * Relays TCP connections between a loopback port and a target port while imitating a slow, distant
 * line. One thread accepts clients and connects each to the target, then hands the pair of sockets
 * to a thread of its own. That thread cuts the incoming bytes into pieces, gives each a due time
 * computed from rate and delay, and sends it on when that time has come. Once a queue is full, its
 * sender is no longer read, so TCP's own flow control slows it down. An eventfd watched by all
 * these threads ends them when the object is destroyed.
 */
#include "slow_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the port in host byte order; port 0 lets the kernel pick a free one at bind.
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One direction: bytes read from `from` leave the bottleneck at the link's rate, one after the other,
// and arrive at `to` one delay later.
struct Direction {
    int from = -1;
    int to = -1;
    // Points to a counter of the SlowLink that all its connections add to while the test reads it,
    // hence atomic.
    std::atomic<std::uint64_t>* carried = nullptr;
    std::size_t chunk = 0;
    std::size_t limit = 0;
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
        Clock::time_point due;
    };
    // Due times never decrease from front to back, so looking at the front piece is enough.
    std::deque<Piece> queue;
    // Counts a piece in full until its last byte is sent, even when part of it has already gone.
    std::size_t queued = 0;
    Clock::time_point last_departure {};
    // The three flags are distinct: ended means nothing more comes from the source, shut that this
    // end was passed on after the queue ran empty, failed that the receiver refused data.
    bool ended = false;
    bool shut = false;
    bool failed = false;

    // Checked before a read, so the queue can pass the limit by less than one chunk.
    bool wants_read() const { return !ended && queued < limit; }
    bool done() const { return failed || shut; }
};

} // namespace

SlowLink::SlowLink(
    std::uint16_t target_port, std::chrono::milliseconds one_way_delay, std::size_t bytes_per_second)
    : m_target(target_port)
    , m_delay(one_way_delay)
    , m_rate(bytes_per_second)
    , m_listen(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    , m_stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    auto address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listen, 16) != 0
        || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the slow link cannot listen");
    // The port chosen by the kernel must be known before the constructor returns, as callers ask
    // for it at once. The thread starts last, when all members it uses exist.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

SlowLink::~SlowLink()
{
    // Nobody reads the eventfd, so it stays readable and this one write wakes every thread. The
    // acceptor is joined first; after that m_connections cannot grow during the loop.
    eventfd_write(m_stop, 1);
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    close(m_listen);
    close(m_stop);
}

void SlowLink::accept_loop()
{
    while (true) {
        std::array<pollfd, 2> fds { { { m_listen, POLLIN, 0 }, { m_stop, POLLIN, 0 } } };
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int const client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        int const server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = loopback(m_target);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        // Without this, Nagle's algorithm could hold back small pieces and add a delay that is not
        // the link's.
        int const on = 1;
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::scoped_lock lock(m_mutex);
        // The new thread owns both descriptors from here and closes them when it ends.
        m_connections.emplace_back([this, client, server] { carry(client, server); });
    }
}

void SlowLink::carry(int client, int server)
{
    // Pieces of a fiftieth of a second, so the rate is kept smoothly also at a few KiB a second.
    auto const chunk = std::clamp<std::size_t>(m_rate / 50, 512, 65536);
    // The bytes on the way plus a quarter of a second at the bottleneck (at least 64 KiB).
    auto const limit = m_rate * static_cast<std::size_t>(m_delay.count()) / 1000
        + std::max<std::size_t>(64 * 1024, m_rate / 4);
    std::array<Direction, 2> directions;
    directions[0].from = directions[1].to = client;
    directions[1].from = directions[0].to = server;
    directions[0].carried = &m_to_server;
    directions[1].carried = &m_to_client;
    for (auto& d : directions) {
        // At 40 KiB/s and 50 ms, a chunk is 40960 / 50 = 819 bytes and the limit 2048 + 65536 =
        // 67584 bytes.
        d.chunk = chunk;
        d.limit = limit;
    }
    auto const per_byte = std::chrono::duration<double>(1.0 / static_cast<double>(m_rate));
    std::vector<std::uint8_t> buffer(chunk);

    // One direction may finish while the other still carries data, so both must be done.
    while (!(directions[0].done() && directions[1].done())) {
        auto const now = Clock::now();
        // Deliver what is due.
        for (auto& d : directions) {
            while (!d.failed && !d.queue.empty() && d.queue.front().due <= now) {
                auto& piece = d.queue.front();
                auto const sent = send(d.to, piece.bytes.data() + piece.offset,
                    piece.bytes.size() - piece.offset, MSG_DONTWAIT | MSG_NOSIGNAL);
                // The receiver has no room: the piece stays in front with its offset and is tried
                // again later.
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (sent < 0) {
                    d.failed = true;
                    break;
                }
                piece.offset += static_cast<std::size_t>(sent);
                *d.carried += static_cast<std::uint64_t>(sent);
                if (piece.offset < piece.bytes.size())
                    break;
                d.queued -= piece.bytes.size();
                d.queue.pop_front();
            }
            // The end of the stream is passed on only behind the last queued byte; the opposite
            // direction stays open.
            if (d.ended && d.queue.empty() && !d.shut) {
                shutdown(d.to, SHUT_WR);
                d.shut = true;
            }
        }
        std::array<pollfd, 3> fds {};
        auto timeout = std::chrono::milliseconds(1000);
        for (std::size_t i = 0; i < 2; ++i) {
            auto& d = directions[i];
            // poll ignores negative descriptors, so a failed direction keeps its slot without
            // being watched.
            fds[i].fd = -1;
            if (d.failed)
                continue;
            short events = d.wants_read() ? POLLIN : 0;
            fds[i].fd = d.from;
            fds[i].events = events;
            if (!d.queue.empty()) {
                auto const due = d.queue.front().due;
                if (due <= now)
                    timeout = std::chrono::milliseconds(0);
                else
                    timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(due - now));
            }
        }
        // A due piece that could not be sent waits for room at its receiver.
        std::array<bool, 2> blocked {};
        for (std::size_t i = 0; i < 2; ++i) {
            auto& d = directions[i];
            blocked[i] = !d.failed && !d.queue.empty() && d.queue.front().due <= now;
        }
        if (blocked[0] || blocked[1])
            timeout = std::chrono::milliseconds(1000);
        fds[2] = { m_stop, POLLIN, 0 };
        std::array<pollfd, 5> all {};
        std::copy(fds.begin(), fds.end(), all.begin());
        // Room to write is asked for only when blocked, because a writable socket would otherwise
        // end each poll at once.
        all[3] = { blocked[0] ? directions[0].to : -1, POLLOUT, 0 };
        all[4] = { blocked[1] ? directions[1].to : -1, POLLOUT, 0 };
        if (poll(all.data(), all.size(), static_cast<int>(timeout.count())) < 0 && errno != EINTR)
            break;
        // Stopping drops whatever is still queued.
        if (all[2].revents & POLLIN)
            break;
        auto const arrived = Clock::now();
        for (std::size_t i = 0; i < 2; ++i) {
            auto& d = directions[i];
            if (!(all[i].revents & (POLLIN | POLLHUP | POLLERR)) || !d.wants_read())
                continue;
            auto const got = recv(d.from, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // End of stream and read errors are treated alike: reading stops, and what is queued
            // is still delivered.
            if (got <= 0) {
                d.ended = true;
                continue;
            }
            auto const count = static_cast<std::size_t>(got);
            // A piece starts when the one before has left, or on arrival if the line is idle, so
            // idle time earns no extra speed. Two 819-byte pieces arriving together at 40 KiB/s
            // leave after 20 and 40 ms and, with a 50 ms delay, are due after 70 and 90 ms.
            auto const start = std::max(arrived, d.last_departure);
            d.last_departure
                = start + std::chrono::duration_cast<Clock::duration>(per_byte * static_cast<double>(count));
            d.queue.push_back({ std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got), 0,
                d.last_departure + m_delay });
            d.queued += count;
        }
    }
    close(client);
    close(server);
}
