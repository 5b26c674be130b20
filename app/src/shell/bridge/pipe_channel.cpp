#include "shell/bridge/pipe_channel.h"

#include <array>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::array<std::uint8_t, 4> little_endian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

} // namespace

PipeChannelWriter::PipeChannelWriter(int write_fd)
    : m_fd(write_fd)
{
}

PipeChannelWriter::~PipeChannelWriter()
{
    // Without an end mark the page sees the stream close, which ends the channel all the same.
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> PipeChannelWriter::write_all(
    std::span<std::uint8_t const> head, std::span<std::uint8_t const> body)
{
    std::array<iovec, 2> parts { iovec { const_cast<std::uint8_t*>(head.data()), head.size() },
        iovec { const_cast<std::uint8_t*>(body.data()), body.size() } };
    std::size_t first = 0;
    while (first < parts.size()) {
        ssize_t written = ::writev(m_fd, parts.data() + first, static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        auto left = static_cast<std::size_t>(written);
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return {};
}

Result<void> PipeChannelWriter::send(std::span<std::uint8_t const> message)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return std::unexpected(CoreError::io("channel ended"));
    if (message.size() >= channel_end_mark)
        return std::unexpected(CoreError::invalid("channel message too large"));
    auto head = little_endian(static_cast<std::uint32_t>(message.size()));
    TRY(write_all(head, message));
    ++m_index;
    return {};
}

void PipeChannelWriter::end()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    auto mark = little_endian(channel_end_mark);
    auto index = little_endian(m_index);
    // A page that has stopped reading needs no end mark.
    (void)write_all(mark, index);
    ::close(m_fd);
    m_fd = -1;
}
