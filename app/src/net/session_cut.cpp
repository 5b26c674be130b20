/*
 * Ends blocked socket work from another thread: cut() shuts down the registered sockets, and a
 * Hold keeps its socket registered while it lives. Flag and list share one mutex, so a socket
 * registered after the cut is shut down at once.
 */
#include "net/session_cut.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <utility>

SessionCut::SessionCut() = default;

void SessionCut::cut()
{
    std::scoped_lock lock(m_mutex);
    if (m_cut)
        return;
    m_cut = true;
    for (int const fd : m_held)
        ::shutdown(fd, SHUT_RDWR);
    m_wake.signal();
}

bool SessionCut::is_cut() const
{
    std::scoped_lock lock(m_mutex);
    return m_cut;
}

SessionCut::Hold SessionCut::hold(int socket_fd)
{
    // The duplicate refers to the same socket, so shutdown reaches the caller's, yet its number
    // stays valid if the caller closes theirs.
    UniqueFd copy(socket_fd < 0 ? -1 : fcntl(socket_fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return Hold();
    std::scoped_lock lock(m_mutex);
    m_held.push_back(copy.get());
    if (m_cut)
        ::shutdown(copy.get(), SHUT_RDWR);
    return Hold(this, std::move(copy));
}

SessionCut::Hold::Hold(SessionCut* cut, UniqueFd fd)
    : m_cut(cut)
    , m_fd(std::move(fd))
{
}

SessionCut::Hold::Hold(Hold&& other) noexcept
    : m_cut(std::exchange(other.m_cut, nullptr))
    , m_fd(std::move(other.m_fd))
{
}

SessionCut::Hold& SessionCut::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_cut = std::exchange(other.m_cut, nullptr);
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

SessionCut::Hold::~Hold()
{
    release();
}

void SessionCut::Hold::release()
{
    if (!m_cut)
        return;
    {
        std::scoped_lock lock(m_cut->m_mutex);
        std::erase(m_cut->m_held, m_fd.get());
    }
    // Closed only after leaving the list, or cut() could hit an unrelated descriptor that reuses
    // the number.
    m_fd.reset();
    m_cut = nullptr;
}
