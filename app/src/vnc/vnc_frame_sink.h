#pragma once

#include "commands/host.h"
#include "vnc/vnc_frame.h"

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The session's framebuffer, which the library decodes into, and the frame messages it becomes on the
// view's channel: a decoded rectangle as raw bands, a copy and a JPEG rectangle as messages of their
// own, each screen size before the rectangles drawn on it. A rectangle that does not lie inside the
// screen is the server's fault, whose text each call returns. Session thread only: the library calls
// its callbacks, and through them this, inside its own calls on that thread.
class VncFrameSink {
public:
    explicit VncFrameSink(ChannelWriter* channel);

    // A black screen of width x height pixels, announced to the view; the buffer the library decodes
    // into from now on. Throws std::bad_alloc when the memory is not there.
    std::expected<std::uint8_t*, std::string> resize(int width, int height);
    // The library decoded the rectangle into the framebuffer: sent as raw bands, unless it is the
    // copy or JPEG rectangle just sent, which the library reports once more.
    std::expected<void, std::string> decoded(int x, int y, int width, int height);
    std::expected<void, std::string> copy(int source_x, int source_y, int width, int height, int x, int y);
    std::expected<void, std::string> jpeg(
        std::span<std::uint8_t const> image, int x, int y, int width, int height);
    // Subrectangles and tiles the library hands over to be drawn: into the framebuffer only, the
    // rectangle they belong to is reported as decoded afterwards.
    std::expected<void, std::string> fill(int x, int y, int width, int height, std::uint32_t colour);
    std::expected<void, std::string> bitmap(std::uint8_t const* pixels, int x, int y, int width, int height);

    // The handshake is done: what was made before it goes out now, in order, and later frames at once.
    void connect();
    // The view's channel failed a send: the session ends, nothing more is sent.
    bool channel_gone() const { return m_channel_gone; }
    // Frees the framebuffer.
    void release();

private:
    struct FreeBuffer {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    std::expected<void, std::string> check_inside(int x, int y, int width, int height) const;
    std::string outside_text(int x, int y, int width, int height) const;
    std::span<std::uint8_t> framebuffer() const { return { m_framebuffer.get(), m_framebuffer_bytes }; }
    void send(std::span<std::uint8_t const> frame);

    ChannelWriter* m_channel;
    std::unique_ptr<std::uint8_t, FreeBuffer> m_framebuffer;
    std::size_t m_framebuffer_bytes = 0;
    int m_width = 0;
    int m_height = 0;
    // The copy or JPEG rectangle sent last, which the library reports as decoded next.
    std::optional<VncRect> m_suppressed;
    std::vector<std::vector<std::uint8_t>> m_pending;
    // The raw message being sent, kept so that its storage serves every band.
    std::vector<std::uint8_t> m_band;
    bool m_connected = false;
    bool m_channel_gone = false;
};
