#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The SFTP version 3 wire format: packet types, attributes and the big-endian readers and writers.
namespace sftp {

enum PacketType : std::uint8_t {
    FXP_INIT = 1,
    FXP_VERSION = 2,
    FXP_OPEN = 3,
    FXP_CLOSE = 4,
    FXP_READ = 5,
    FXP_WRITE = 6,
    FXP_LSTAT = 7,
    FXP_FSTAT = 8,
    FXP_SETSTAT = 9,
    FXP_FSETSTAT = 10,
    FXP_OPENDIR = 11,
    FXP_READDIR = 12,
    FXP_REMOVE = 13,
    FXP_MKDIR = 14,
    FXP_RMDIR = 15,
    FXP_REALPATH = 16,
    FXP_STAT = 17,
    FXP_RENAME = 18,
    FXP_STATUS = 101,
    FXP_HANDLE = 102,
    FXP_DATA = 103,
    FXP_NAME = 104,
    FXP_ATTRS = 105,
    FXP_EXTENDED = 200,
    FXP_EXTENDED_REPLY = 201,
};

enum StatusCode : std::uint32_t {
    FX_OK = 0,
    FX_EOF = 1,
    FX_NO_SUCH_FILE = 2,
    FX_PERMISSION_DENIED = 3,
    FX_FAILURE = 4,
};

enum OpenFlags : std::uint32_t {
    FXF_READ = 0x01,
    FXF_WRITE = 0x02,
    FXF_APPEND = 0x04,
    FXF_CREAT = 0x08,
    FXF_TRUNC = 0x10,
    FXF_EXCL = 0x20,
};

constexpr std::uint32_t ATTR_SIZE = 0x01;
constexpr std::uint32_t ATTR_UIDGID = 0x02;
constexpr std::uint32_t ATTR_PERMISSIONS = 0x04;
constexpr std::uint32_t ATTR_ACMODTIME = 0x08;
constexpr std::uint32_t ATTR_EXTENDED = 0x80000000;

constexpr std::uint32_t MODE_TYPE_MASK = 0xF000;
constexpr std::uint32_t MODE_DIR = 0x4000;
constexpr std::uint32_t MODE_REGULAR = 0x8000;
constexpr std::uint32_t MODE_LINK = 0xA000;

// What a server sends at most in one message (OpenSSH's limit too); longer ones end the session.
constexpr std::uint32_t max_message_length = 256 * 1024;

struct Attrs {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> atime;
    std::optional<std::uint32_t> mtime;

    bool is_dir() const { return permissions && (*permissions & MODE_TYPE_MASK) == MODE_DIR; }
    bool is_link() const { return permissions && (*permissions & MODE_TYPE_MASK) == MODE_LINK; }
    // A FIFO, socket or device: reading one may never end. Without permissions an entry is a file.
    bool is_special() const
    {
        if (!permissions)
            return false;
        auto const type = *permissions & MODE_TYPE_MASK;
        return type != MODE_DIR && type != MODE_REGULAR && type != MODE_LINK;
    }
};

struct NameEntry {
    std::string name;
    Attrs attrs;
};

// Builds one packet: length, type, then the fields.
class PacketWriter {
public:
    explicit PacketWriter(std::uint8_t type);
    PacketWriter& u8(std::uint8_t value);
    PacketWriter& u32(std::uint32_t value);
    PacketWriter& u64(std::uint64_t value);
    PacketWriter& bytes(std::span<std::uint8_t const> value);
    PacketWriter& text(std::string_view value);
    // An empty attribute set.
    PacketWriter& no_attrs();
    // The finished packet with its length in front.
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads fields from one received message body; every read fails (nullopt) past the end.
class PacketReader {
public:
    explicit PacketReader(std::span<std::uint8_t const> body)
        : m_body(body)
    {
    }
    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    std::optional<std::span<std::uint8_t const>> bytes();
    std::optional<std::string> text();
    std::optional<Attrs> attrs();
    std::size_t remaining() const { return m_body.size() - m_offset; }

private:
    std::span<std::uint8_t const> m_body;
    std::size_t m_offset = 0;
};

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// One path component: not "", ".", "..", and no "/" or NUL inside.
bool is_one_component(std::string_view name);

// The server's joining rule: folder + name when the folder ends with "/", else folder "/" name.
std::string remote_join(std::string_view folder, std::string_view name);
// What follows the last slash: the whole path when it has none.
std::string_view last_component(std::string_view path);

} // namespace sftp
