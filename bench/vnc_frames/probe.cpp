// Reads a viewer's screen on $DISPLAY.
//   locate            prints the centre "x y" of the area in the calibration colour (#ff00ff) and
//                     its size; fails when there is none
//   count X Y SECONDS reads the pixel at (X, Y) once a millisecond for SECONDS and prints how many
//                     different colours other than the calibration colour it saw, and that per second
#include "x_screen.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>

namespace {

constexpr unsigned long calibration_colour = 0xff00ff;

int locate(Display* display)
{
    auto const area = screen_area_of(display, calibration_colour);
    if (!area)
        return 1;
    std::printf("%d %d %dx%d\n", (area->left + area->right) / 2, (area->top + area->bottom) / 2,
        area->right - area->left + 1, area->bottom - area->top + 1);
    return 0;
}

int count(Display* display, int x, int y, double seconds)
{
    std::unordered_set<unsigned long> seen;
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    auto const samples = static_cast<long>(seconds * 1000);
    long late = 0;
    for (long i = 0; i < samples; ++i) {
        auto const colour = screen_pixel(display, x, y);
        if (colour && *colour != calibration_colour)
            seen.insert(*colour);
        next.tv_nsec += 1'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec))
            ++late;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    std::printf("%zu %.2f %ld\n", seen.size(), static_cast<double>(seen.size()) / seconds, late);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return probe_screen([&](Display* display) {
        if (argc == 2 && std::strcmp(argv[1], "locate") == 0)
            return locate(display);
        if (argc == 5 && std::strcmp(argv[1], "count") == 0)
            return count(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
        std::fprintf(stderr, "usage: %s locate | count X Y SECONDS\n", argv[0]);
        return 2;
    });
}
