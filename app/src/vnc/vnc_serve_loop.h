#pragma once

#include "vnc/vnc_command.h"
#include "vnc/vnc_frame_sink.h"

#include <optional>
#include <string>

#include <rfb/rfbclient.h>

// The end message of a session, or none for an end by close.
using VncEndText = std::optional<std::string>;

// The connected session's loop: the server's messages, a framebuffer update request every 40 ms, and
// the view's input queued on the command channel, forwarded in order (keys and pointer not for a
// view-only session). When more than one is ready, the order they are taken in is chosen at random
// on every pass. Session thread, the client's only user.
class VncServeLoop {
public:
    // `fault` is the first fault of the client's callbacks; `frames` their sink.
    VncServeLoop(rfbClient* client, VncCommandReceiver& commands, bool view_only,
        std::optional<std::string> const& fault, VncFrameSink const& frames);

    // Serves until the server, a fault, the frame channel, the command channel or a close ends it.
    VncEndText run();

private:
    // Set when the session ends: the outer optional.
    std::optional<VncEndText> take_server_message();
    // False to close.
    bool take_command();
    void forward(VncInput& input);

    rfbClient* m_client;
    VncCommandReceiver& m_commands;
    bool m_view_only;
    std::optional<std::string> const& m_fault;
    VncFrameSink const& m_frames;
};
