#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

// How many bytes of bulk data (reads and writes of file contents) one SFTP session keeps in flight.
// The window starts small and grows as replies come back, as TCP's does; a reply that took longer than
// the target delay shrinks it, so what is outstanding stays at about that many seconds of the link's
// rate and a listing sent meanwhile waits no longer than that. Each transfer (group) gets an equal share
// and always at least one request. Session thread only.
class BulkWindow {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t block = 32 * 1024;
    // Two requests: on a link of 64 KiB/s, a listing asked as a transfer begins waits a second for them.
    static constexpr std::size_t initial = 2 * block;
    // What one transfer kept in flight before, so a fast link is not slower than it was.
    static constexpr std::size_t group_limit = 64 * block;
    static constexpr std::size_t session_limit = 4 * group_limit;
    static constexpr std::chrono::milliseconds target { 1000 };

    // Whether the group may send a request of this many more bytes now.
    bool may_send(std::uint64_t group, std::size_t bytes) const;
    void sent(std::uint64_t group, std::size_t bytes);
    // A reply came back after `taken` (measured from the request's queueing).
    void answered(std::uint64_t group, std::size_t bytes, Clock::duration taken, Clock::time_point now);
    // The request failed or timed out: its bytes are released without a measurement.
    void dropped(std::uint64_t group, std::size_t bytes);

    std::size_t size() const { return m_window; }
    std::size_t outstanding() const { return m_outstanding; }
    // The smoothed time from queueing to reply of bulk requests.
    Clock::duration round_trip() const { return m_round_trip; }

private:
    void release(std::uint64_t group, std::size_t bytes);

    std::size_t m_window = initial;
    std::size_t m_outstanding = 0;
    std::unordered_map<std::uint64_t, std::size_t> m_groups;
    bool m_slow_start = true;
    // One decrease per round trip: the replies already on their way were sent with the old window.
    Clock::time_point m_hold_until {};
    Clock::duration m_round_trip {};
};
