/*
 * Reads a non-blocking descriptor and cuts its bytes into length-prefixed messages for a target.
 * Within a message the bytes are read straight into the target's storage; otherwise they land in
 * the staging buffer, which is then split into header and message bytes. Progress is kept in
 * members, so a message, or even its four-byte header, may be spread over several calls. A failure
 * is permanent, while a hold lasts until the next call.
 */
#include "web_extension/channel_stream_reader.h"

#include "web_extension/extension_protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

std::uint32_t little_endian(std::array<std::uint8_t, 4> const& bytes)
{
    // The bytes 2c 01 00 00 give 44 + 256 = 300. The top byte is widened to unsigned first, since
    // a value from 0x80 up would otherwise be shifted into the sign bit of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t { bytes[3] } << 24);
}

} // namespace

ChannelStreamReader::Status ChannelStreamReader::read_available(int fd, std::size_t budget)
{
    std::size_t done = 0;
    m_held = false;
    while (done < budget && !m_failed) {
        if (m_held)
            return Status::Held;
        // Inside a message the bytes go straight to its storage; between messages a small read
        // catches a header and any short messages after it.
        bool const direct = m_in_message;
        std::uint8_t* into = direct ? m_message.data() + m_message_filled : m_staging.data();
        std::size_t const room = direct ? m_message.size() - m_message_filled : m_staging.size();
        ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Status::Open;
        // Zero means the writer closed the pipe; a message cut short by that is never reported as
        // done.
        if (n <= 0)
            return Status::Closed;
        done += static_cast<std::size_t>(n);
        if (direct) {
            m_message_filled += static_cast<std::size_t>(n);
            if (m_message_filled == m_message.size())
                finish_message();
            continue;
        }
        take({ m_staging.data(), static_cast<std::size_t>(n) });
    }
    if (m_failed)
        return Status::Closed;
    return m_held ? Status::Held : Status::Open;
}

void ChannelStreamReader::take(std::span<std::uint8_t const> bytes)
{
    // A hold does not stop this loop: these bytes have already left the pipe, and the next staging
    // read would overwrite them.
    while (!bytes.empty() && !m_failed) {
        if (!m_in_message) {
            take_header_byte(bytes.front());
            bytes = bytes.subspan(1);
            continue;
        }
        std::size_t const part = std::min(bytes.size(), m_message.size() - m_message_filled);
        std::memcpy(m_message.data() + m_message_filled, bytes.data(), part);
        m_message_filled += part;
        bytes = bytes.subspan(part);
        if (m_message_filled == m_message.size())
            finish_message();
    }
}

void ChannelStreamReader::take_header_byte(std::uint8_t byte)
{
    m_header[m_header_filled++] = byte;
    if (m_header_filled < m_header.size())
        return;
    m_header_filled = 0;
    std::uint32_t const value = little_endian(m_header);
    // Tested first, because the word after an end mark is an index: 3 here means three messages
    // were sent, not that three bytes follow.
    if (m_end_index_next) {
        m_end_index_next = false;
        m_target.end_mark(value);
        return;
    }
    if (value == channel_end_mark) {
        m_end_index_next = true;
        return;
    }
    m_message = m_target.begin_message(value);
    // No storage for it (far too large for the page): the channel cannot go on.
    if (m_message.size() != value) {
        m_failed = true;
        return;
    }
    m_message_filled = 0;
    m_in_message = true;
    // An empty message has to finish at once. Left open at the end of the staged bytes, it would
    // cause a read of zero bytes, whose result 0 looks like a closed pipe.
    if (value == 0)
        finish_message();
}

void ChannelStreamReader::finish_message()
{
    m_in_message = false;
    m_message = {};
    if (!m_target.message_done())
        m_held = true;
}
