// Reads a viewer's screen on $DISPLAY.
//   locate            prints the centre "x y" of the area in the calibration colour (#ff00ff) and
//                     its size; fails when there is none
//   count X Y SECONDS reads the pixel at (X, Y) once a millisecond for SECONDS and prints how many
//                     different colours other than the calibration colour it saw, and that per second
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

constexpr unsigned long calibration_colour = 0xff00ff;

struct ImageFreer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFreer>;

Image grab(Display* display, int x, int y, unsigned width, unsigned height)
{
    return Image(XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap));
}

int locate(Display* display)
{
    auto const screen = DefaultScreen(display);
    auto const width = DisplayWidth(display, screen);
    auto const height = DisplayHeight(display, screen);
    auto const image = grab(display, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return 1;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((XGetPixel(image.get(), x, y) & 0xffffff) != calibration_colour)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return 1;
    std::printf("%d %d %dx%d\n", (left + right) / 2, (top + bottom) / 2, right - left + 1, bottom - top + 1);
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
        auto const image = grab(display, x, y, 1, 1);
        if (image) {
            auto const colour = XGetPixel(image.get(), 0, 0) & 0xffffff;
            if (colour != calibration_colour)
                seen.insert(colour);
        }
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
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int result = 2;
    if (argc == 2 && std::strcmp(argv[1], "locate") == 0)
        result = locate(display);
    else if (argc == 5 && std::strcmp(argv[1], "count") == 0)
        result = count(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    else
        std::fprintf(stderr, "usage: %s locate | count X Y SECONDS\n", argv[0]);
    XCloseDisplay(display);
    return result;
}
