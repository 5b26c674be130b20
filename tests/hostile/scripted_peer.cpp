/*
 * Plays the far end of a TCP connection on loopback and measures another process through /proc. A
 * ScriptedPeer accepts on one thread and gives each connection a thread running the script, which
 * can use the send and read helpers below and watch the shared PeerStop. Its destructor raises
 * that stop and shuts the sockets down, so blocked scripts return and can be joined. FullBacklog
 * accepts nothing and keeps its queue occupied instead. The count functions poll until a process
 * is back at an expected state.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void PeerStop::wait() const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so a script that arrives after the stop returns at
    // once.
    m_signal.wait(lock, [&] { return m_stopped; });
}

bool PeerStop::stopped() const
{
    std::scoped_lock lock(m_mutex);
    return m_stopped;
}

void PeerStop::stop()
{
    {
        std::scoped_lock lock(m_mutex);
        m_stopped = true;
    }
    m_signal.notify_all();
}

namespace {

int loopback_listener(int receive_buffer, std::uint16_t& port)
{
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listen, because accepted sockets inherit the listener's buffer size.
    if (receive_buffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the address lets the kernel choose one, which getsockname then reads back. On
    // failure `port` keeps its old value, and the descriptor is still returned for the owner to
    // close.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 0) != 0)
        return fd;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

ScriptedPeer::ScriptedPeer(Script script, int receive_buffer)
    : m_script(std::move(script))
{
    m_listener = loopback_listener(receive_buffer, m_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

ScriptedPeer::~ScriptedPeer()
{
    // The order matters: shutting the listener down wakes a blocked accept4, and once the acceptor
    // is joined neither vector can grow. Descriptors are closed only after the script threads end,
    // so no script can touch a reused number.
    m_stop.stop();
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    {
        std::scoped_lock lock(m_mutex);
        for (int const fd : m_connections)
            shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : m_threads)
        thread.join();
    for (int const fd : m_connections)
        close(fd);
    close(m_listener);
}

void ScriptedPeer::accept_loop()
{
    while (!m_stop.stopped()) {
        int const fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::scoped_lock lock(m_mutex);
        m_connections.push_back(fd);
        ++m_accepted;
        // Nothing here closes fd when the script returns; the connection stays open until the
        // destructor.
        m_threads.emplace_back([this, fd] { m_script(fd, m_stop); });
        m_accepted_signal.notify_all();
    }
}

bool ScriptedPeer::wait_accepted(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The count is cumulative, so connections whose script has ended still count.
    return m_accepted_signal.wait_for(lock, timeout, [&] { return m_accepted >= count; });
}

FullBacklog::FullBacklog()
{
    m_listener = loopback_listener(0, m_port);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    // On Linux a backlog of 0 still queues a connection, hence several attempts; non-blocking
    // sockets keep the unanswered ones from hanging the constructor.
    for (int i = 0; i < 4; ++i) {
        int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_fillers.push_back(fd);
    }
}

FullBacklog::~FullBacklog()
{
    for (int const fd : m_fillers)
        close(fd);
    close(m_listener);
}

bool send_all(int fd, std::span<std::uint8_t const> bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the test program.
        auto const sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

bool read_exact(int fd, std::size_t n)
{
    std::vector<std::uint8_t> buffer(n);
    std::size_t done = 0;
    while (done < n) {
        auto const got = recv(fd, buffer.data() + done, n - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void drain(int fd)
{
    std::array<std::uint8_t, 4096> buffer {};
    while (true) {
        auto const got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
    }
}

ProcessCounts process_counts(pid_t pid)
{
    ProcessCounts counts;
    auto const base = std::filesystem::path("/proc") / std::to_string(pid);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(base / "task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++counts.threads;
    for (auto it = std::filesystem::directory_iterator(base / "fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++counts.descriptors;
        std::error_code link_error;
        // Socket links read like "socket:[123]"; a descriptor closed since the listing yields an
        // empty target and counts only as a descriptor.
        auto const target = std::filesystem::read_symlink(it->path(), link_error).string();
        if (target.starts_with("socket:"))
            ++counts.sockets;
    }
    return counts;
}

std::string describe(ProcessCounts const& counts)
{
    return std::to_string(counts.threads) + " threads, " + std::to_string(counts.descriptors)
        + " descriptors, " + std::to_string(counts.sockets) + " sockets";
}

ProcessCounts wait_for_counts(pid_t pid, ProcessCounts const& expected, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    auto counts = process_counts(pid);
    // Counts below `expected` also keep it waiting, since only equality ends the loop early.
    while (!(counts == expected) && std::chrono::steady_clock::now() < deadline) {
        // /proc offers nothing to wait on; a short pause between looks.
        poll(nullptr, 0, 20);
        counts = process_counts(pid);
    }
    return counts;
}
