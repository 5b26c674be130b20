/*
 * Frames each message as a four-byte little-endian length and its body, and writes it to a
 * non-blocking pipe. What offer can't write at once waits in m_queued, and send, offer, flush and
 * end all write that queue before anything new, so frames stay whole and in order. One mutex
 * covers the descriptor, the queue and the index, and it stays held while send or end waits for
 * the page to read. After end, the descriptor is gone and further writes fail.
 */
#include "shell/bridge/pipe_channel.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::array<std::uint8_t, 4> little_endian(std::uint32_t value)
{
    // Lowest byte first: 258 becomes 2, 1, 0, 0.
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

} // namespace

PipeChannelWriter::PipeChannelWriter(UniqueFd write_end)
    : m_fd(std::move(write_end))
{
    // Waiting is done by poll, so that `offer` can stop at a full pipe.
    int const flags = ::fcntl(m_fd.get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(m_fd.get(), F_SETFL, flags | O_NONBLOCK);
}

Result<std::size_t> PipeChannelWriter::write_parts(
    std::span<std::uint8_t const> head, std::span<std::uint8_t const> body, bool wait)
{
    // iovec has no const pointer, but writev only reads from the parts.
    std::array<iovec, 2> parts { iovec { const_cast<std::uint8_t*>(head.data()), head.size() },
        iovec { const_cast<std::uint8_t*>(body.data()), body.size() } };
    std::size_t first = 0;
    while (first < parts.size()) {
        // Skipping empty parts lets the loop end for an empty message, and lets write_queued pass
        // no head.
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        ssize_t written = ::writev(m_fd.get(), parts.data() + first, static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            if (!wait)
                break;
            // Waits without a time limit. Poll also wakes when the read end closes, so a page that
            // goes away doesn't leave the writer waiting.
            pollfd writable { m_fd.get(), POLLOUT, 0 };
            if (::poll(&writable, 1, -1) < 0 && errno != EINTR)
                return std::unexpected(CoreError::io_from_errno(errno));
            continue;
        }
        if (written < 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        auto left = static_cast<std::size_t>(written);
        // Steps over the parts written in full and trims the one cut short. With a head of 4, a
        // body of 10 and 7 bytes written, the head uses 4, the body start moves by 3 and 7 bytes
        // remain.
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    std::size_t rest = 0;
    for (std::size_t i = first; i < parts.size(); ++i)
        rest += parts[i].iov_len;
    return rest;
}

Result<bool> PipeChannelWriter::write_queued(bool wait)
{
    if (m_queued_from < m_queued.size()) {
        std::span<std::uint8_t const> queued(
            m_queued.data() + m_queued_from, m_queued.size() - m_queued_from);
        auto rest = TRY(write_parts({}, queued, wait));
        // The unwritten bytes are the end of the queue: with 100 queued from 20 on and 30 left
        // over, the next write starts at 70.
        m_queued_from = m_queued.size() - rest;
    }
    if (m_queued_from < m_queued.size())
        return false;
    m_queued.clear();
    m_queued_from = 0;
    return true;
}

Result<void> PipeChannelWriter::check_open(std::size_t size) const
{
    if (!m_fd)
        return std::unexpected(CoreError::io("channel ended"));
    // The end mark is written where a frame's length stands, so no message may have a length that
    // reads as the mark.
    if (size >= channel_end_mark)
        return std::unexpected(CoreError::invalid("channel message too large"));
    return {};
}

Result<void> PipeChannelWriter::send(std::span<std::uint8_t const> message)
{
    std::lock_guard lock(m_mutex);
    TRY(check_open(message.size()));
    // Older queued bytes may be the rest of a half-written frame; a new header before them would
    // break the framing.
    TRY(write_queued(true));
    auto head = little_endian(static_cast<std::uint32_t>(message.size()));
    TRY(write_parts(head, message, true));
    ++m_index;
    return {};
}

Result<bool> PipeChannelWriter::offer(std::span<std::uint8_t const> message)
{
    std::lock_guard lock(m_mutex);
    TRY(check_open(message.size()));
    auto head = little_endian(static_cast<std::uint32_t>(message.size()));
    std::size_t rest = head.size() + message.size();
    // If the queue doesn't drain, nothing of the new frame is written and rest keeps its full
    // size, so the whole frame is queued behind it.
    if (TRY(write_queued(false)))
        rest = TRY(write_parts(head, message, false));
    // The unwritten tail of the frame, which may begin inside the header.
    std::size_t const from = head.size() + message.size() - rest;
    // For a message of 10 the frame is 14 bytes. With 12 left, from is 2, so two header bytes and
    // the whole body are queued; with 5 left, from is 9 and the body is queued from byte 5.
    for (std::size_t i = from; i < head.size(); ++i)
        m_queued.push_back(head[i]);
    auto const body_from = from > head.size() ? from - head.size() : 0;
    m_queued.insert(m_queued.end(), message.begin() + static_cast<std::ptrdiff_t>(body_from), message.end());
    ++m_index;
    // False means that bytes are still queued, not that the message was refused: offering it again
    // would send it twice.
    return rest == 0;
}

Result<bool> PipeChannelWriter::flush()
{
    std::lock_guard lock(m_mutex);
    if (!m_fd)
        return std::unexpected(CoreError::io("channel ended"));
    return write_queued(false);
}

void PipeChannelWriter::end()
{
    std::lock_guard lock(m_mutex);
    if (!m_fd)
        return;
    auto mark = little_endian(channel_end_mark);
    // The mark is followed by the number of messages accepted by send and offer.
    auto index = little_endian(m_index);
    // A page that has stopped reading needs no end mark.
    if (write_queued(true))
        (void)write_parts(mark, index, true);
    m_fd.reset();
}
