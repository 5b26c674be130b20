#pragma once

#include "fixtures/process_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Set when the peer ends; scripts that wait for nothing else wait for it.
class PeerStop {
public:
    void wait() const;
    bool stopped() const;

private:
    friend class ScriptedPeer;
    void stop();
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_signal;
    bool m_stopped = false;
};

// A listener on 127.0.0.1 at a port of its own; each connection runs the script on a thread of its
// own. The object's end shuts every connection down and joins the threads, so no peer outlives its test.
class ScriptedPeer {
public:
    using Script = std::function<void(int fd, PeerStop const& stop)>;
    // receive_buffer > 0: the listener's SO_RCVBUF, so that a peer that never reads fills up soon.
    explicit ScriptedPeer(Script script, int receive_buffer = 0);
    ScriptedPeer(ScriptedPeer const&) = delete;
    ScriptedPeer& operator=(ScriptedPeer const&) = delete;
    ~ScriptedPeer();

    std::uint16_t port() const { return m_port; }
    // Waits until `count` connections have been accepted.
    bool wait_accepted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    void accept_loop();
    Script m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    PeerStop m_stop;
    std::mutex m_mutex;
    std::condition_variable m_accepted_signal;
    int m_accepted = 0;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A listener whose accept queue is full: a further connection attempt gets no answer.
class FullBacklog {
public:
    FullBacklog();
    FullBacklog(FullBacklog const&) = delete;
    FullBacklog& operator=(FullBacklog const&) = delete;
    ~FullBacklog();
    std::uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// Writes all bytes; false when the connection failed.
bool send_all(int fd, std::span<std::uint8_t const> bytes);
// Reads exactly n bytes; false at the end of the connection.
bool read_exact(int fd, std::size_t n);
// Reads until the end of the connection (or a stop), throwing away what comes.
void drain(int fd);

// What /proc tells of a process: threads, descriptors, sockets among them, peak resident size.
struct ProcessCounts {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t sockets = 0;
    bool operator==(ProcessCounts const&) const = default;
};
ProcessCounts process_counts(pid_t pid);
std::string describe(ProcessCounts const& counts);
// Waits until the counts are back to `expected`; the last counts seen.
ProcessCounts wait_for_counts(
    pid_t pid, ProcessCounts const& expected, std::chrono::milliseconds timeout = std::chrono::seconds(10));
