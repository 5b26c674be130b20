/*
 * Builds and parses SFTP packets, with big-endian integers and length-prefixed strings, and
 * handles remote path names. The writer leaves room for the packet length, appends fields in call
 * order and fills the length in finish(), which gives the buffer away and so comes last. The
 * reader moves an offset through the body and returns nullopt when too few bytes remain. A
 * compound read that fails may already have moved the offset, so parsing cannot resume from there.
 */
#include "sftp/sftp_wire.h"

#include "text/unicode_text.h"

#include <array>

namespace sftp {

PacketWriter::PacketWriter(std::uint8_t type)
{
    m_bytes.reserve(64);
    // Holds the place of the length, which is known only in finish().
    m_bytes.resize(4);
    m_bytes.push_back(type);
}

PacketWriter& PacketWriter::u8(std::uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

PacketWriter& PacketWriter::u32(std::uint32_t value)
{
    // Highest byte first: 0x01020304 is appended as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

PacketWriter& PacketWriter::u64(std::uint64_t value)
{
    u32(static_cast<std::uint32_t>(value >> 32));
    return u32(static_cast<std::uint32_t>(value));
}

PacketWriter& PacketWriter::bytes(std::span<std::uint8_t const> value)
{
    u32(static_cast<std::uint32_t>(value.size()));
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    return *this;
}

PacketWriter& PacketWriter::text(std::string_view value)
{
    return bytes({ reinterpret_cast<std::uint8_t const*>(value.data()), value.size() });
}

PacketWriter& PacketWriter::no_attrs()
{
    // A zero flags word announces no fields, so nothing has to follow it.
    return u32(0);
}

std::vector<std::uint8_t> PacketWriter::finish()
{
    // The length leaves out its own four bytes: a type byte and one u32 make 9 bytes, and the
    // prefix says 5.
    auto const length = static_cast<std::uint32_t>(m_bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        m_bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return std::move(m_bytes);
}

std::optional<std::uint8_t> PacketReader::u8()
{
    if (remaining() < 1)
        return std::nullopt;
    return m_body[m_offset++];
}

std::optional<std::uint32_t> PacketReader::u32()
{
    if (remaining() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | m_body[m_offset++];
    return value;
}

std::optional<std::uint64_t> PacketReader::u64()
{
    // With four to seven bytes left, the high half is consumed although the result is nullopt.
    auto const high = u32();
    auto const low = u32();
    if (!high || !low)
        return std::nullopt;
    return (std::uint64_t(*high) << 32) | *low;
}

std::optional<std::span<std::uint8_t const>> PacketReader::bytes()
{
    auto const length = u32();
    // The length is the sender's claim, so it is compared with what is left before the span is
    // cut: a claimed 12 with 5 left fails.
    if (!length || remaining() < *length)
        return std::nullopt;
    // The result points into the body without a copy and must not outlive that buffer.
    auto const value = m_body.subspan(m_offset, *length);
    m_offset += *length;
    return value;
}

std::optional<std::string> PacketReader::text()
{
    auto const value = bytes();
    if (!value)
        return std::nullopt;
    return std::string(reinterpret_cast<char const*>(value->data()), value->size());
}

// Fields carry no tags, so they are read in this fixed order, each only if its flag is set. Those
// without a flag stay nullopt.
std::optional<Attrs> PacketReader::attrs()
{
    auto const flags = u32();
    if (!flags)
        return std::nullopt;
    Attrs attrs;
    if (*flags & ATTR_SIZE) {
        attrs.size = u64();
        if (!attrs.size)
            return std::nullopt;
    }
    if (*flags & ATTR_UIDGID) {
        // Both ids are read just to step past them to the next field.
        if (!u32() || !u32())
            return std::nullopt;
    }
    if (*flags & ATTR_PERMISSIONS) {
        attrs.permissions = u32();
        if (!attrs.permissions)
            return std::nullopt;
    }
    if (*flags & ATTR_ACMODTIME) {
        attrs.atime = u32();
        attrs.mtime = u32();
        if (!attrs.atime || !attrs.mtime)
            return std::nullopt;
    }
    if (*flags & ATTR_EXTENDED) {
        auto const count = u32();
        if (!count)
            return std::nullopt;
        // A huge count cannot keep the loop going: each string takes at least its four length
        // bytes, so reads fail once the body is used up.
        for (std::uint32_t i = 0; i < *count; ++i) {
            if (!bytes() || !bytes())
                return std::nullopt;
        }
    }
    return attrs;
}

std::string valid_utf8(std::string_view text)
{
    return lossy_utf8(text);
}

// Accepts a name that stays directly inside its folder when joined: "..a" passes, while ".." and
// "a/b" do not.
bool is_one_component(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string remote_join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // "/" and "a" give "/a", without a doubled slash; an empty folder also gives "/a".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::string_view last_component(std::string_view path)
{
    auto const slash = path.rfind('/');
    // "/a/b" gives "b" and "/a/" an empty view; either way the result refers to the caller's
    // characters.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace sftp
