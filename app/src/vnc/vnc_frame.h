#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The binary messages on a session's frame channel: a type byte, then little-endian 16-bit numbers.
// 1 size (width, height); 2 raw rectangle (x, y, width, height, RGBA pixels); 3 copy (x, y, width,
// height, source x, source y); 4 JPEG rectangle (x, y, width, height, the JPEG image). The page's
// FrameType (ui/src/sessions/vncFrames.ts) names them alike.
enum class VncFrameType : std::uint8_t { Size = 1, Raw = 2, Copy = 3, Jpeg = 4 };

struct VncRect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Whether the rectangle lies inside a screen of width x height pixels; one without pixels always does.
// Takes the library's signed values as they come.
bool rect_inside(long long x, long long y, long long width, long long height, std::size_t screen_width,
    std::size_t screen_height);

// Pixel bytes that one raw rectangle message carries at most (whole rows; a single row may be larger).
// A larger rectangle goes out as bands of rows, so that neither a message nor any buffer on its way to
// the page grows with the screen. Half the frame channel's pipe: the next band is written while the
// page takes the one before.
constexpr std::size_t frame_band_bytes = std::size_t { 512 } << 10;

// Rows of a rectangle `width` pixels wide that go into one band: at least one.
std::uint16_t band_rows(std::uint16_t width);

std::vector<std::uint8_t> size_frame(std::uint16_t width, std::uint16_t height);
// The rectangle out of a framebuffer of `stride` pixels a row, four bytes a pixel (red, green, blue,
// unused); the unused byte becomes 255. None when the rectangle does not lie inside the framebuffer.
std::optional<std::vector<std::uint8_t>> raw_frame(
    VncRect rect, std::span<std::uint8_t const> framebuffer, std::size_t stride);
// The same into `frame`, whose storage is kept from one message to the next; false as above.
bool write_raw_frame(std::vector<std::uint8_t>& frame, VncRect rect,
    std::span<std::uint8_t const> framebuffer, std::size_t stride);
std::vector<std::uint8_t> copy_frame(VncRect rect, std::uint16_t source_x, std::uint16_t source_y);
std::vector<std::uint8_t> jpeg_frame(VncRect rect, std::span<std::uint8_t const> jpeg);

// Moves a rectangle inside a framebuffer of four bytes a pixel, as if copied from the picture before
// the move (source and destination may overlap). False, and nothing moved, when source or destination
// does not lie inside the framebuffer.
bool move_rect(std::span<std::uint8_t> framebuffer, std::size_t stride, VncRect destination,
    std::uint16_t source_x, std::uint16_t source_y);
