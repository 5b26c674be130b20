// Reads a terminal's end mark, a block of one colour, on the screen of $DISPLAY.
//   locate RRGGBB               prints the centre "x y" of the area in that colour; fails when none
//   press                       presses Return (XTest)
//   enter X Y RRGGBB SECONDS    presses Return and prints the seconds until the pixel at (X, Y) has
//                               left the colour and then shows it again; fails after SECONDS
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int locate(Display* display, unsigned long colour)
{
    auto const area = screen_area_of(display, colour);
    if (!area)
        return 1;
    std::printf("%d %d\n", (area->left + area->right) / 2, (area->top + area->bottom) / 2);
    return 0;
}

bool shows(Display* display, int x, int y, unsigned long colour)
{
    return screen_pixel(display, x, y) == colour;
}

void press(Display* display)
{
    auto const keycode = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XFlush(display);
}

int enter(Display* display, int x, int y, unsigned long colour, double seconds)
{
    using clock = std::chrono::steady_clock;
    auto const start = clock::now();
    press(display);
    auto const limit = start + std::chrono::duration<double>(seconds);
    // The mark of the run before is on the screen until the output scrolls it away.
    for (bool const wanted : { false, true }) {
        while (shows(display, x, y, colour) != wanted) {
            if (clock::now() > limit)
                return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::printf("%.4f\n", std::chrono::duration<double>(clock::now() - start).count());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return probe_screen([&](Display* display) {
        if (argc == 3 && std::strcmp(argv[1], "locate") == 0)
            return locate(display, std::strtoul(argv[2], nullptr, 16));
        if (argc == 2 && std::strcmp(argv[1], "press") == 0) {
            press(display);
            return 0;
        }
        if (argc == 6 && std::strcmp(argv[1], "enter") == 0)
            return enter(display, std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 16),
                std::atof(argv[5]));
        std::fprintf(stderr, "usage: %s locate RRGGBB | press | enter X Y RRGGBB SECONDS\n", argv[0]);
        return 2;
    });
}
