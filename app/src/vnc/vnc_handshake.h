#pragma once

#include "vnc/vnc_client.h"

#include <string>

#include <rfb/rfbclient.h>

// The RFB handshake of a session, from the open socket to the first framebuffer update request: the
// security types and their look-ahead, ClientInit and ServerInit (whose screen size reaches the
// client's callbacks), then the session's own encodings. Session thread, the client's only user.

enum class VncHandshakeEnd { Done, Failed, TimedOut };

// Runs the library's handshake on the client, its callbacks set up; shuts `socket_fd` down when it
// has not ended after 15 seconds, which fails the library's blocking read. A failed handshake has
// freed the client and closed its descriptor, and leaves `client` empty; a done one has not sent any
// encodings yet.
VncHandshakeEnd run_vnc_handshake(VncClient& client, int socket_fd, bool has_password);

// The library sends SetEncodings of its own in the handshake, with pseudo-encodings the session does
// not take (a server that acknowledges one of them later, after the session's list replaced it, drops
// the connection). Called at the first screen size, between its handshake and its SetEncodings: marks
// the message unsupported, which keeps the library from sending it.
void hold_back_library_encodings(rfbClient* client);
// Sends the session's SetEncodings once the library is done: Tight, ZRLE, CopyRect, Raw and the
// DesktopSize pseudo-encoding. False when the write failed.
bool send_vnc_encodings(rfbClient* client);

// The end text of a failed handshake, from the library's last line.
std::string handshake_failure_text(std::string const& library_text);
