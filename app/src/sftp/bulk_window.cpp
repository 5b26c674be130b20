#include "sftp/bulk_window.h"

#include <algorithm>

namespace {

// A sample spans at least this long and this many replies, so that one reply more or less does not
// move the rate much.
constexpr BulkWindow::Clock::duration sample_length = std::chrono::seconds(1);
constexpr std::size_t sample_blocks = 4;

} // namespace

std::size_t BulkWindow::size() const
{
    if (m_rate <= 0 || !m_shortest)
        return m_window;
    auto const carried = m_rate * std::chrono::duration<double>(*m_shortest + queue_target).count();
    return std::min(m_window, std::max(2 * block, static_cast<std::size_t>(carried)));
}

bool BulkWindow::may_send(std::uint64_t group, std::size_t bytes) const
{
    auto const found = m_groups.find(group);
    if (found == m_groups.end())
        return true;
    auto const own = found->second;
    auto const window = size();
    auto const share = std::min(group_limit, window / m_groups.size());
    return own + bytes <= share && m_outstanding + bytes <= window;
}

void BulkWindow::measure(std::size_t bytes, Clock::duration taken, bool held, Clock::time_point now)
{
    m_shortest = m_shortest ? std::min(*m_shortest, taken) : taken;
    // The first reply only starts the clock: its bytes were on the way before.
    if (!m_sample_start) {
        m_sample_start = now;
        return;
    }
    m_sample_bytes += bytes;
    m_sample_held = m_sample_held || held;
    auto const elapsed = now - *m_sample_start;
    if (elapsed < sample_length || m_sample_bytes < sample_blocks * block)
        return;
    double const rate = static_cast<double>(m_sample_bytes) / std::chrono::duration<double>(elapsed).count();
    // A sample in which nothing was held back only says the link carries at least that much.
    if (m_sample_held || rate > m_rate)
        m_rate = rate;
    m_sample_start = now;
    m_sample_bytes = 0;
    m_sample_held = false;
}

void BulkWindow::sent(std::uint64_t group, std::size_t bytes)
{
    m_groups[group] += bytes;
    m_outstanding += bytes;
}

void BulkWindow::release(std::uint64_t group, std::size_t bytes)
{
    auto const found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    auto const taken = std::min(bytes, found->second);
    found->second -= taken;
    m_outstanding -= std::min(taken, m_outstanding);
    if (found->second == 0)
        m_groups.erase(found);
}

void BulkWindow::dropped(std::uint64_t group, std::size_t bytes)
{
    release(group, bytes);
}

void BulkWindow::answered(
    std::uint64_t group, std::size_t bytes, Clock::duration taken, Clock::time_point now)
{
    // Whether the window held this transfer back: only then does it grow. More than the transfers in
    // flight may use would only grow without being used.
    auto const found = m_groups.find(group);
    auto const own = found == m_groups.end() ? 0 : found->second;
    auto const groups = std::max<std::size_t>(1, m_groups.size());
    auto const window = size();
    auto const share = std::min(group_limit, window / groups);
    bool const held = own + block > share || m_outstanding + block > window;
    auto const usable = std::min(session_limit, group_limit * groups);
    release(group, bytes);
    measure(bytes, taken, held, now);
    m_round_trip = m_round_trip == Clock::duration {} ? taken : (m_round_trip * 7 + taken) / 8;
    if (taken > target) {
        if (now >= m_hold_until) {
            m_slow_start = false;
            // A gentle decrease and a floor of two requests: a link that idles between replies loses
            // more than a listing gains.
            m_window = std::max(2 * block, m_window * 7 / 10);
            m_hold_until = now + taken;
        }
        return;
    }
    if (!held || m_window >= usable)
        return;
    if (m_slow_start)
        m_window += bytes;
    else
        m_window += std::max<std::size_t>(1, block * bytes / m_window);
    m_window = std::min(m_window, usable);
}
