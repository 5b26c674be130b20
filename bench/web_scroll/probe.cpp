// Turns the wheel over a web view on $DISPLAY and counts the frames it shows.
//   locate    prints the left, top, right and bottom edge of the area in the calibration colour
//             (#ff00ff); fails when there is none
//   scroll PX PY WX WY STEPS INTERVAL_MS BUTTON
//             moves the pointer to (WX, WY) and presses BUTTON (4 up, 5 down) STEPS times through
//             XTest, INTERVAL_MS apart, reading the pixel at (PX, PY) once a millisecond from the
//             first step until it has not changed for a second after the last; prints how often it
//             changed, the milliseconds from the first step to its first and to its last change, and
//             its last colour
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr unsigned long calibration_colour = 0xff00ff;
using Clock = std::chrono::steady_clock;

int locate(Display* display)
{
    auto const area = screen_area_of(display, calibration_colour);
    if (!area)
        return 1;
    std::printf("%d %d %d %d\n", area->left, area->top, area->right, area->bottom);
    return 0;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

int scroll(Display* display, int px, int py, int wx, int wy, int steps, int interval_ms, unsigned button)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), wx, wy, CurrentTime);
    XSync(display, False);
    auto last_colour = screen_pixel(display, px, py);
    if (!last_colour)
        return 1;
    auto const start = Clock::now();
    auto const interval = std::chrono::milliseconds(interval_ms);
    auto const quiet = std::chrono::seconds(1);
    // A view that stops drawing ends the run all the same.
    auto const limit = start + interval * steps + std::chrono::seconds(30);
    auto next_sample = start;
    Clock::time_point first_change {};
    Clock::time_point last_change = start;
    long changes = 0;
    int sent = 0;
    while (true) {
        auto const now = Clock::now();
        if (sent < steps && now >= start + interval * sent) {
            XTestFakeButtonEvent(display, button, True, CurrentTime);
            XTestFakeButtonEvent(display, button, False, CurrentTime);
            XFlush(display);
            ++sent;
        }
        auto const colour = screen_pixel(display, px, py);
        if (colour && *colour != *last_colour) {
            last_colour = colour;
            last_change = Clock::now();
            if (changes++ == 0)
                first_change = last_change;
        }
        auto const steps_done = start + interval * (steps - 1);
        if (sent == steps && now - std::max(last_change, steps_done) > quiet)
            break;
        if (now > limit)
            break;
        // A slow read is not made up for by a burst of reads.
        next_sample = std::max(next_sample + std::chrono::milliseconds(1), Clock::now());
        std::this_thread::sleep_until(next_sample);
    }
    if (changes == 0)
        return 1;
    std::printf("%ld %.1f %.1f %06lx\n", changes, milliseconds(first_change - start),
        milliseconds(last_change - start), *last_colour);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return probe_screen([&](Display* display) {
        if (argc == 2 && std::strcmp(argv[1], "locate") == 0)
            return locate(display);
        if (argc == 9 && std::strcmp(argv[1], "scroll") == 0)
            return scroll(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                static_cast<unsigned>(std::atoi(argv[8])));
        std::fprintf(stderr, "usage: %s locate | scroll PX PY WX WY STEPS INTERVAL_MS BUTTON\n", argv[0]);
        return 2;
    });
}
