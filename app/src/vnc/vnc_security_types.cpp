/*
 * Sets the authentication types a client accepts and narrows them to None in mid-handshake when
 * the server offers it. Constructing the look-ahead stores the client in a thread-local pointer;
 * the count announced by the library then takes that pointer and searches the type bytes that
 * follow, without consuming them. The look-ahead therefore has to be created on the thread that
 * runs the handshake.
 */
#include "vnc/vnc_security_types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace {

// The client whose handshake may still choose between None and VNC authentication.
thread_local rfbClient* t_choosing = nullptr;

constexpr std::array<std::uint32_t, 2> both { rfbNoAuth, rfbVncAuth };
constexpr std::array<std::uint32_t, 1> none_only { rfbNoAuth };

void accept_only(rfbClient* client, std::span<std::uint32_t const> types)
{
    SetClientAuthSchemes(client, types.data(), static_cast<int>(types.size()));
}

} // namespace

void set_vnc_security_types(rfbClient* client, bool has_password)
{
    if (has_password)
        accept_only(client, both);
    else
        accept_only(client, none_only);
}

VncSecurityLookAhead::VncSecurityLookAhead(rfbClient* client)
{
    t_choosing = client;
}

VncSecurityLookAhead::~VncSecurityLookAhead()
{
    t_choosing = nullptr;
}

void vnc_security_types_counted(int count)
{
    // Disarms before acting, so a second count on this thread finds null and returns.
    auto* client = std::exchange(t_choosing, nullptr);
    if (!client)
        return;
    auto const buffered = std::span(
        reinterpret_cast<std::uint8_t const*>(client->bufoutptr), static_cast<std::size_t>(client->buffered));
    if (offers_none(buffered, client->sock, count))
        accept_only(client, none_only);
}

bool offers_none(std::span<std::uint8_t const> buffered, int socket_fd, int count)
{
    std::array<std::uint8_t, 255> types {};
    // The clamp keeps the copy and the peek inside the 255-byte array; a negative count becomes 0
    // and finds nothing.
    auto const wanted = static_cast<std::size_t>(std::clamp(count, 0, 255));
    std::size_t const from_buffer = std::min(buffered.size(), wanted);
    std::memcpy(types.data(), buffered.data(), from_buffer);
    std::size_t seen = from_buffer;
    if (seen < wanted) {
        // With a count of 4 and 1 byte buffered, this asks for 3 bytes at offset 1. If none have
        // arrived or the call fails, only the buffered byte is searched, and the handshake is not
        // held up.
        auto const peeked = ::recv(socket_fd, types.data() + seen, wanted - seen, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            seen += static_cast<std::size_t>(peeked);
    }
    auto const offered = std::span(types).first(seen);
    return std::ranges::find(offered, std::uint8_t { rfbNoAuth }) != offered.end();
}
