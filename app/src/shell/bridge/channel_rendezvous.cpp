/*
 * Both public takes go through one locked lookup that makes the pipe for an id on first use and
 * hands out the end asked for. The map owns an end until it is taken; clear and the destructor
 * close what is left.
 */
#include "shell/bridge/channel_rendezvous.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A larger pipe lets a session run ahead of the page by a screenful of output or a frame.
constexpr int pipe_bytes = 1 << 20;

void close_open(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

ChannelRendezvous::~ChannelRendezvous()
{
    clear();
}

Result<int> ChannelRendezvous::take_writer(std::uint32_t id)
{
    return take(id, false);
}

Result<int> ChannelRendezvous::take_reader(std::uint32_t id)
{
    return take(id, true);
}

Result<int> ChannelRendezvous::take(std::uint32_t id, bool reader)
{
    std::lock_guard lock(m_mutex);
    auto slot = m_pending.find(id);
    if (slot == m_pending.end()) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        (void)::fcntl(fds[1], F_SETPIPE_SZ, pipe_bytes);
        slot = m_pending.emplace(id, Ends { fds[0], fds[1], false, false }).first;
    }
    Ends& ends = slot->second;
    bool& taken = reader ? ends.read_taken : ends.write_taken;
    if (taken)
        return std::unexpected(CoreError::invalid("channel " + std::to_string(id) + " is already open"));
    taken = true;
    // Copied out before the erase below, which destroys the entry that ends and taken refer to.
    int fd = reader ? ends.read : ends.write;
    // With both ends handed out the id is forgotten, so a later take of it makes a fresh pipe.
    if (ends.read_taken && ends.write_taken)
        m_pending.erase(slot);
    return fd;
}

void ChannelRendezvous::clear()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, ends] : m_pending) {
        // A taken end is its caller's to close, and its number may by now name another open file.
        if (!ends.read_taken)
            close_open(ends.read);
        if (!ends.write_taken)
            close_open(ends.write);
    }
    m_pending.clear();
}
