/*
 * Builds the binary messages that carry a VNC picture to the page and moves pixels inside the
 * framebuffer. Messages about a rectangle start with a nine-byte head of type and position; the
 * size message has five bytes and no position. Whatever reads or moves framebuffer pixels asks
 * rect_inside first, and a refused rectangle leaves output and pixels untouched. Nothing is kept
 * between calls: the caller owns the buffers.
 */
#include "vnc/vnc_frame.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first, whatever the machine's own order: 1920 (0x0780) becomes 0x80, 0x07.
void put_u16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Needs at least nine bytes in `frame`, as nothing here checks or changes its size.
void put_head(std::vector<std::uint8_t>& frame, VncFrameType type, VncRect rect)
{
    frame[0] = static_cast<std::uint8_t>(type);
    put_u16(&frame[1], rect.x);
    put_u16(&frame[3], rect.y);
    put_u16(&frame[5], rect.width);
    put_u16(&frame[7], rect.height);
}

std::vector<std::uint8_t> rect_head(VncFrameType type, VncRect rect, std::size_t size)
{
    std::vector<std::uint8_t> frame(size);
    put_head(frame, type, rect);
    return frame;
}

// Rows of `stride` pixels in a framebuffer of four bytes a pixel.
std::size_t rows_of(std::span<std::uint8_t const> framebuffer, std::size_t stride)
{
    // A partial last row is not counted, and a stride of 0 gives no rows instead of a division by
    // zero.
    return stride == 0 ? 0 : framebuffer.size() / (stride * 4);
}

} // namespace

bool rect_inside(long long x, long long y, long long width, long long height, std::size_t screen_width,
    std::size_t screen_height)
{
    if (width < 0 || height < 0)
        return false;
    if (width == 0 || height == 0)
        return true;
    // A rectangle may touch the border: x 1900 with width 20 ends at 1920 and fits a screen 1920
    // wide, width 21 does not. In long long the sums cannot overflow for int or 16-bit arguments.
    return x >= 0 && y >= 0 && x + width <= static_cast<long long>(screen_width)
        && y + height <= static_cast<long long>(screen_height);
}

std::vector<std::uint8_t> size_frame(std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint8_t> frame(5);
    frame[0] = static_cast<std::uint8_t>(VncFrameType::Size);
    put_u16(&frame[1], width);
    put_u16(&frame[3], height);
    return frame;
}

std::uint16_t band_rows(std::uint16_t width)
{
    std::size_t const row_bytes = std::size_t { width } * 4;
    if (row_bytes == 0)
        return 65535;
    // At width 1920 a row takes 7680 bytes, so 524288 / 7680 gives 68 rows. Width 1 would give
    // 131072 rows, which the upper limit cuts to what 16 bits hold.
    return static_cast<std::uint16_t>(std::clamp<std::size_t>(frame_band_bytes / row_bytes, 1, 65535));
}

std::optional<std::vector<std::uint8_t>> raw_frame(
    VncRect rect, std::span<std::uint8_t const> framebuffer, std::size_t stride)
{
    std::vector<std::uint8_t> frame;
    if (!write_raw_frame(frame, rect, framebuffer, stride))
        return std::nullopt;
    return frame;
}

bool write_raw_frame(std::vector<std::uint8_t>& frame, VncRect rect,
    std::span<std::uint8_t const> framebuffer, std::size_t stride)
{
    if (!rect_inside(rect.x, rect.y, rect.width, rect.height, stride, rows_of(framebuffer, stride)))
        return false;
    std::size_t const row_bytes = std::size_t { rect.width } * 4;
    // Allocates only when the vector's capacity is too small, so bands of one size reuse the
    // storage.
    frame.resize(9 + row_bytes * rect.height);
    put_head(frame, VncFrameType::Raw, rect);
    std::uint8_t* out = frame.data() + 9;
    for (std::size_t row = 0; row < rect.height; ++row) {
        std::uint8_t const* in = framebuffer.data() + ((rect.y + row) * stride + rect.x) * 4;
        std::memcpy(out, in, row_bytes);
        for (std::size_t alpha = 3; alpha < row_bytes; alpha += 4)
            out[alpha] = 255;
        out += row_bytes;
    }
    return true;
}

std::vector<std::uint8_t> copy_frame(VncRect rect, std::uint16_t source_x, std::uint16_t source_y)
{
    auto frame = rect_head(VncFrameType::Copy, rect, 13);
    put_u16(&frame[9], source_x);
    put_u16(&frame[11], source_y);
    return frame;
}

std::vector<std::uint8_t> jpeg_frame(VncRect rect, std::span<std::uint8_t const> jpeg)
{
    auto frame = rect_head(VncFrameType::Jpeg, rect, 9 + jpeg.size());
    if (!jpeg.empty())
        std::memcpy(frame.data() + 9, jpeg.data(), jpeg.size());
    return frame;
}

bool move_rect(std::span<std::uint8_t> framebuffer, std::size_t stride, VncRect destination,
    std::uint16_t source_x, std::uint16_t source_y)
{
    auto const rows = rows_of(framebuffer, stride);
    if (!rect_inside(destination.x, destination.y, destination.width, destination.height, stride, rows)
        || !rect_inside(source_x, source_y, destination.width, destination.height, stride, rows))
        return false;
    std::size_t const row_bytes = std::size_t { destination.width } * 4;
    if (row_bytes == 0 || destination.height == 0)
        return true;
    auto const row_at
        = [&](std::size_t x, std::size_t y) { return framebuffer.data() + (y * stride + x) * 4; };
    // Rows go bottom up when moving down, so no source row is overwritten before it is read; memmove
    // takes care of the overlap inside a row.
    bool const downwards = destination.y > source_y;
    for (std::size_t i = 0; i < destination.height; ++i) {
        // Moving three rows from y 0 to y 1 takes row 2, then 1, then 0; starting with row 0 would
        // overwrite source row 1 before it is read.
        std::size_t const row = downwards ? destination.height - 1 - i : i;
        std::memmove(row_at(destination.x, destination.y + row), row_at(source_x, source_y + row), row_bytes);
    }
    return true;
}
