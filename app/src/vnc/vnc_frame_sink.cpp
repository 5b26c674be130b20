/*
 * Keeps the session's picture and turns what the library draws into messages for the view. Resize
 * sets the screen that later rectangles are checked against; fill and bitmap draw into the
 * framebuffer without sending, and decoded sends an area of it in bands. Copy and jpeg send a
 * message of their own and note the rectangle, so that the decoded call for it does not send it
 * again. All messages pass through send, which queues them until connect and drops them once the
 * channel has failed.
 */
#include "vnc/vnc_frame_sink.h"

#include "error/result.h"
#include "text/grouped_number.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <new>

namespace {

// 256 MiB of pixels: room for an 8K panel, three 4K screens side by side or a 6K one, and small enough
// that a few bytes from a server (one fill of the whole screen) cannot make the session take gigabytes.
constexpr int max_screen_side = 8192;
constexpr std::size_t max_screen_pixels = std::size_t { max_screen_side } * max_screen_side;

VncRect rect_of(int x, int y, int w, int h)
{
    return { static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(w),
        static_cast<std::uint16_t>(h) };
}

} // namespace

VncFrameSink::VncFrameSink(ChannelWriter* channel)
    : m_channel(channel)
{
}

std::expected<std::uint8_t*, std::string> VncFrameSink::resize(int width, int height)
{
    // The old buffer goes first, so old and new pixels do not take memory at the same time, and a
    // refused size leaves no buffer behind.
    m_framebuffer.reset();
    m_framebuffer_bytes = 0;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    auto const pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (pixels > max_screen_pixels)
        return std::unexpected(fmt::format("Der Bildschirm des VNC-Servers ist zu groß: {} × {} Pixel "
                                           "(höchstens {} Pixel, so viele wie {} × {}).",
            m_width, m_height, grouped_number(max_screen_pixels), max_screen_side, max_screen_side));
    // calloc zeroes the pixels, which makes the screen black. At least 4 bytes are asked for
    // because calloc of 0 may return null, which would pass for a lack of memory on an empty
    // screen.
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(pixels * 4, 4), 1));
    if (!buffer)
        throw std::bad_alloc();
    m_framebuffer.reset(buffer);
    m_framebuffer_bytes = pixels * 4;
    // A rectangle noted on the old screen must not swallow a report about the new one.
    m_suppressed.reset();
    send(size_frame(static_cast<std::uint16_t>(m_width), static_cast<std::uint16_t>(m_height)));
    return buffer;
}

std::expected<void, std::string> VncFrameSink::decoded(int x, int y, int width, int height)
{
    if (m_suppressed) {
        // The note is good for one report: a different rectangle clears it too, and is then sent
        // as usual.
        auto const s = *std::exchange(m_suppressed, std::nullopt);
        if (s.x == x && s.y == y && s.width == width && s.height == height)
            return {};
    }
    TRY(check_inside(x, y, width, height));
    auto const rect = rect_of(x, y, width, height);
    auto const rows = band_rows(rect.width);
    auto const stride = static_cast<std::size_t>(m_width);
    std::uint16_t done = 0;
    // A rectangle of 1920 × 1080 goes out as 15 bands of 68 rows and one of 60. An empty one still
    // sends a single message, the head alone, because the loop tests at its end.
    do {
        auto const band_height = std::min(rows, static_cast<std::uint16_t>(rect.height - done));
        VncRect const band { rect.x, static_cast<std::uint16_t>(rect.y + done), rect.width, band_height };
        if (!write_raw_frame(m_band, band, framebuffer(), stride))
            return std::unexpected(outside_text(x, y, width, height));
        send(m_band);
        done = static_cast<std::uint16_t>(done + band_height);
    } while (done < rect.height && !m_channel_gone);
    return {};
}

std::expected<void, std::string> VncFrameSink::copy(
    int source_x, int source_y, int width, int height, int x, int y)
{
    TRY(check_inside(x, y, width, height));
    TRY(check_inside(source_x, source_y, width, height));
    auto const rect = rect_of(x, y, width, height);
    auto const from_x = static_cast<std::uint16_t>(source_x);
    auto const from_y = static_cast<std::uint16_t>(source_y);
    // The framebuffer has to follow the copy as well, since later raw bands and copies are read
    // from it.
    if (!move_rect(framebuffer(), static_cast<std::size_t>(m_width), rect, from_x, from_y))
        return std::unexpected(outside_text(source_x, source_y, width, height));
    m_suppressed = rect;
    send(copy_frame(rect, from_x, from_y));
    return {};
}

std::expected<void, std::string> VncFrameSink::jpeg(
    std::span<std::uint8_t const> image, int x, int y, int width, int height)
{
    TRY(check_inside(x, y, width, height));
    auto const rect = rect_of(x, y, width, height);
    m_suppressed = rect;
    send(jpeg_frame(rect, image));
    return {};
}

std::expected<void, std::string> VncFrameSink::fill(int x, int y, int width, int height, std::uint32_t colour)
{
    TRY(check_inside(x, y, width, height));
    if (width == 0 || height == 0)
        return {};
    auto pixels = framebuffer();
    auto const stride = static_cast<std::size_t>(m_width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        auto* out = pixels.data() + ((static_cast<std::size_t>(y) + row) * stride + x) * 4;
        // The four bytes go in as they lie in memory, so `colour` has to hold them in framebuffer
        // order.
        for (int column = 0; column < width; ++column, out += 4)
            std::memcpy(out, &colour, 4);
    }
    return {};
}

std::expected<void, std::string> VncFrameSink::bitmap(
    std::uint8_t const* source, int x, int y, int width, int height)
{
    TRY(check_inside(x, y, width, height));
    if (width == 0 || height == 0)
        return {};
    auto pixels = framebuffer();
    auto const stride = static_cast<std::size_t>(m_width);
    auto const row_bytes = static_cast<std::size_t>(width) * 4;
    // Source rows lie packed, width * 4 bytes apart, while framebuffer rows are a whole screen
    // width apart.
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row)
        std::memcpy(pixels.data() + ((static_cast<std::size_t>(y) + row) * stride + x) * 4,
            source + row * row_bytes, row_bytes);
    return {};
}

void VncFrameSink::connect()
{
    // Set before the loop, as send would otherwise queue the frames again.
    m_connected = true;
    for (auto const& frame : std::exchange(m_pending, {}))
        send(frame);
}

void VncFrameSink::release()
{
    m_framebuffer.reset();
    m_framebuffer_bytes = 0;
}

std::expected<void, std::string> VncFrameSink::check_inside(int x, int y, int width, int height) const
{
    if (rect_inside(
            x, y, width, height, static_cast<std::size_t>(m_width), static_cast<std::size_t>(m_height)))
        return {};
    return std::unexpected(outside_text(x, y, width, height));
}

std::string VncFrameSink::outside_text(int x, int y, int width, int height) const
{
    return fmt::format("Verbindung unterbrochen: Rechteck {}×{} bei ({}, {}) außerhalb des Bildschirms {}×{}",
        width, height, x, y, m_width, m_height);
}

void VncFrameSink::send(std::span<std::uint8_t const> frame)
{
    if (!m_connected) {
        // Stored as a copy, because the caller's storage, such as m_band, is reused for the next
        // message.
        m_pending.emplace_back(frame.begin(), frame.end());
        return;
    }
    if (m_channel_gone)
        return;
    // A null channel counts as a failed one. The flag is not reset, so one failure stops sending
    // for good.
    if (!m_channel || !m_channel->send(frame))
        m_channel_gone = true;
}
