/*
 * Takes pixels of the root window from the X server and handles them as 24-bit colours.
 * screen_pixel and screen_area_of share grab, which yields an image that frees itself, or an empty
 * pointer when XGetImage returns none. probe_screen keeps the connection open just for the
 * caller's probe.
 */
#include "x_screen.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

struct ImageFreer {
    // XDestroyImage frees the pixel data along with the structure.
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFreer>;

Image grab(Display* display, int x, int y, unsigned width, unsigned height)
{
    return Image(XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap));
}

} // namespace

std::optional<unsigned long> screen_pixel(Display* display, int x, int y)
{
    auto const image = grab(display, x, y, 1, 1);
    if (!image)
        return std::nullopt;
    return XGetPixel(image.get(), 0, 0) & 0xffffff;
}

std::optional<ScreenArea> screen_area_of(Display* display, unsigned long colour)
{
    auto const screen = DefaultScreen(display);
    auto const width = DisplayWidth(display, screen);
    auto const height = DisplayHeight(display, screen);
    // One grab of the whole screen spares a round trip to the server for each pixel.
    auto const image = grab(display, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return std::nullopt;
    // The edges start inverted, so the first match sets all four, and right stays -1 without one.
    // Matches at (3, 5) and (7, 2) give left 3, top 2, right 7, bottom 5.
    ScreenArea area { INT_MAX, INT_MAX, -1, -1 };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((XGetPixel(image.get(), x, y) & 0xffffff) != colour)
                continue;
            area.left = std::min(area.left, x);
            area.top = std::min(area.top, y);
            area.right = std::max(area.right, x);
            area.bottom = std::max(area.bottom, y);
        }
    }
    if (area.right < 0)
        return std::nullopt;
    return area;
}

int probe_screen(std::function<int(Display*)> const& probe)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int const result = probe(display);
    XCloseDisplay(display);
    return result;
}
