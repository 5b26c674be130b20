#pragma once

#include <chrono>
#include <cstdint>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <optional>

// Keepalives of one SSH session, driven by the thread that owns it: after each interval in which the
// server sent nothing one goes out, and the fifth silent interval in a row ends the session instead.
class SshKeepalive {
public:
    using Clock = std::chrono::steady_clock;

    // The counter is the session's socket counter (ssh_set_counters); 0 seconds sends none.
    SshKeepalive(ssh_session session, std::uint64_t interval_secs, ssh_counter_struct const& counter);

    // Sends the keepalive that is due; false once the server has been silent for too long.
    bool tick();
    // Counts the server as heard now, for data it sent that the counter cannot see.
    void heard();
    // Takes note of what the server sent since the last look; the reads of a pass are followed by it.
    void observe();
    // When tick() is next due, if keepalives are on.
    std::optional<Clock::time_point> deadline() const;

private:
    ssh_session m_session;
    std::chrono::seconds m_interval;
    ssh_counter_struct const& m_counter;
    std::uint64_t m_heard_bytes;
    Clock::time_point m_next;
    int m_unanswered = 0;
};
