#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <rfb/rfbclient.h>

// Which security types the handshake accepts: None and VNC authentication, None alone without a
// password (an empty one would fail VNC authentication anyway). The library takes the first of the
// server's types that the client accepts, whatever the client prefers; None is preferred whatever the
// server's order, so the handshake looks ahead at the server's list and, once None is on it, accepts
// None alone. Session thread: the look-ahead is armed for the handshake running on the calling thread.

void set_vnc_security_types(rfbClient* client, bool has_password);

// While it lives, the handshake of `client` on this thread looks ahead at the server's security types.
class VncSecurityLookAhead {
public:
    explicit VncSecurityLookAhead(rfbClient* client);
    VncSecurityLookAhead(VncSecurityLookAhead const&) = delete;
    VncSecurityLookAhead& operator=(VncSecurityLookAhead const&) = delete;
    ~VncSecurityLookAhead();
};

// The library has read the count of the server's security types and reads the types next: accepts
// None alone when they include it. Only the first call of an armed look-ahead acts.
void vnc_security_types_counted(int count);

// Whether the next `count` security types include None. The library has read the count and goes on
// with the types, which came in the same segment: they are in its buffer, else still in the socket,
// which is peeked at without taking anything.
bool offers_none(std::span<std::uint8_t const> buffered, int socket_fd, int count);
