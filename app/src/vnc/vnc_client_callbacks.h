#pragma once

#include "secure/secret_string.h"
#include "vnc/vnc_frame_sink.h"

#include <functional>
#include <optional>
#include <string>

#include <rfb/rfbclient.h>

// The library's callbacks of one client and what they reach: the frame sink for the screen and its
// rectangles, the session's handler of the server's clipboard, the password on demand. The library is
// C: no exception may unwind through it, so every callback body is guarded, and a failure (memory
// above all) ends the session instead of the program, as a fault the sink reports does. The first fault
// ends the session; later callbacks of the same message do nothing. Session thread only: the library
// calls these inside its own calls on that thread.
class VncClientCallbacks {
public:
    VncClientCallbacks(
        VncFrameSink& frames, SecretString const& password, std::function<void(std::string)> on_cut_text);
    VncClientCallbacks(VncClientCallbacks const&) = delete;
    VncClientCallbacks& operator=(VncClientCallbacks const&) = delete;

    // Sets the client's callbacks, whose data then points here: this outlives the client.
    void hook(rfbClient* client);
    // The first fault, the session's end text.
    std::optional<std::string> const& fault() const { return m_fault; }

private:
    static VncClientCallbacks& of(rfbClient* client);
    template <typename Body>
    static auto guarded(rfbClient* client, auto failed, Body&& body);
    void fail(std::string text);
    bool drawn(std::expected<void, std::string> result);

    static rfbBool on_size(rfbClient* client);
    static void on_update(rfbClient* client, int x, int y, int w, int h);
    static void on_copy(rfbClient* client, int src_x, int src_y, int w, int h, int dest_x, int dest_y);
    static void on_fill(rfbClient* client, int x, int y, int w, int h, std::uint32_t colour);
    static void on_bitmap(rfbClient* client, std::uint8_t const* buffer, int x, int y, int w, int h);
    static rfbBool on_jpeg(
        rfbClient* client, std::uint8_t const* buffer, int length, int x, int y, int w, int h);
    static void on_cut_text(rfbClient* client, char const* text, int length);
    static char* on_password(rfbClient* client);

    VncFrameSink& m_frames;
    SecretString const& m_password;
    std::function<void(std::string)> m_on_cut_text;
    std::optional<std::string> m_fault;
    bool m_library_encodings_held = false;
};
