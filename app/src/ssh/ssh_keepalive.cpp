#include "ssh/ssh_keepalive.h"

// ssh_send_keepalive is declared with the server functions but serves clients as well.
#include <libssh/server.h>

namespace {

constexpr int unanswered_tolerated = 4;

} // namespace

SshKeepalive::SshKeepalive(
    ssh_session session, std::uint64_t interval_secs, ssh_counter_struct const& counter)
    : m_session(session)
    , m_interval(static_cast<std::chrono::seconds::rep>(interval_secs))
    , m_counter(counter)
    , m_heard_bytes(counter.in_bytes)
    , m_next(Clock::now() + m_interval)
{
}

void SshKeepalive::heard()
{
    m_unanswered = 0;
    m_next = Clock::now() + m_interval;
}

void SshKeepalive::observe()
{
    if (m_counter.in_bytes != m_heard_bytes) {
        m_heard_bytes = m_counter.in_bytes;
        heard();
    }
}

bool SshKeepalive::tick()
{
    if (m_interval.count() == 0)
        return true;
    observe();
    if (Clock::now() < m_next)
        return true;
    if (m_unanswered >= unanswered_tolerated)
        return false;
    ++m_unanswered;
    // libssh keeps one keepalive's answer until the next call collects it, and that call sends nothing;
    // the second call then sends. When the first call sends, the second finds its answer awaited and
    // sends nothing, as neither does while an answer is still awaited.
    auto const before = m_counter.in_bytes;
    (void)ssh_send_keepalive(m_session);
    (void)ssh_send_keepalive(m_session);
    // An answer the collecting call read is the previous keepalive's: the server is there, and it must
    // not count as news at the next look, which would skip the next keepalive by an interval.
    if (m_counter.in_bytes != before)
        m_unanswered = 1;
    m_heard_bytes = m_counter.in_bytes;
    m_next = Clock::now() + m_interval;
    return true;
}

std::optional<SshKeepalive::Clock::time_point> SshKeepalive::deadline() const
{
    if (m_interval.count() == 0)
        return std::nullopt;
    return m_next;
}
