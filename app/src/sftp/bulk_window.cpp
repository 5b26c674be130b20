#include "sftp/bulk_window.h"

#include <algorithm>

bool BulkWindow::may_send(std::uint64_t group, std::size_t bytes) const
{
    auto const found = m_groups.find(group);
    if (found == m_groups.end())
        return true;
    auto const own = found->second;
    auto const share = std::min(group_limit, m_window / m_groups.size());
    return own + bytes <= share && m_outstanding + bytes <= m_window;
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
    auto const share = std::min(group_limit, m_window / groups);
    bool const held = own + block > share || m_outstanding + block > m_window;
    auto const usable = std::min(session_limit, group_limit * groups);
    release(group, bytes);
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
