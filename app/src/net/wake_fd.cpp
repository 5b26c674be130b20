/*
 * Wraps a non-blocking eventfd whose counter signal raises and a single drain resets to zero.
 */
#include "net/wake_fd.h"

#include <sys/eventfd.h>

WakeFd::WakeFd()
    : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void WakeFd::signal() const
{
    if (m_fd)
        eventfd_write(m_fd.get(), 1);
}

void WakeFd::drain() const
{
    eventfd_t ignored = 0;
    if (m_fd)
        eventfd_read(m_fd.get(), &ignored);
}
