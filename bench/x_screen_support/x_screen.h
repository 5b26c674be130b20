#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>

// What the screen probes of the viewer benchmarks share: the X display of $DISPLAY and the pixels
// of its root window, as 0xRRGGBB.

// The colour at (x, y); none when the screen cannot be read there.
std::optional<unsigned long> screen_pixel(Display* display, int x, int y);

// The smallest rectangle, edges included, that holds every pixel of one colour.
struct ScreenArea {
    int left;
    int top;
    int right;
    int bottom;
};

// Where the screen shows `colour`; none when it shows it nowhere or cannot be read.
std::optional<ScreenArea> screen_area_of(Display* display, unsigned long colour);

// Opens $DISPLAY, runs `probe` on it and closes it again: the probe's exit status, 2 when the display
// cannot be opened.
int probe_screen(std::function<int(Display*)> const& probe);
