// Puts a new full-screen picture on the root window of $DISPLAY 60 times a second. The pictures are
// desktop-like (wallpaper, windows with text) and made at start as pixmaps in the X server; in each
// one every 64 x 64 tile holds a mark at a place of its own, so that no tile matches the picture
// before it. A 64 x 64 block gets a colour of its own for every picture shown; it sits at the bottom
// right, or with arguments X Y at that top-left corner (for a viewer that shows only part of the
// screen).
//
// Reads commands on standard input, one a line:
//   calibrate  shows the first picture with the block in the calibration colour (#ff00ff)
//   run        starts putting pictures
//   stop       stops, and prints how many pictures were put and at what rate
// Prints "ready" once the pictures are made. VNC_FRAMES_PICTURES sets how many (24 unless given): each
// is a pixmap of the screen's size in the X server, which at 8K costs 133 MB apiece.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int tile = 64;
constexpr int default_picture_count = 24;
constexpr unsigned long calibration_colour = 0xff00ff;
constexpr long frame_ns = 1'000'000'000 / 60;

// A bijection on 24 bits spreads the picture numbers over the colours; the calibration colour is
// never a picture's.
unsigned long block_colour(unsigned long number)
{
    auto const colour = (number * 0x9e3779UL) & 0xffffffUL;
    return colour == calibration_colour ? 0x000001 : colour;
}

struct Painter {
    Display* display;
    Window root;
    GC gc;
    int width;
    int height;
    int block_x;
    int block_y;
};

void fill(Painter const& p, Drawable target, unsigned long colour, int x, int y, int w, int h)
{
    XSetForeground(p.display, p.gc, colour);
    XFillRectangle(p.display, target, p.gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

Pixmap make_picture(Painter const& p, int index)
{
    auto const pixmap = XCreatePixmap(
        p.display, p.root, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 24);
    // Wallpaper: a vertical gradient.
    for (int y = 0; y < p.height; ++y) {
        auto const shade = static_cast<unsigned long>(40 + y * 80 / p.height);
        XSetForeground(p.display, p.gc, (shade / 2) << 16 | shade << 8 | (shade + 60));
        XDrawLine(p.display, pixmap, p.gc, 0, y, p.width - 1, y);
    }
    // Windows with a title bar and lines of text that scroll by one line per picture.
    struct Frame {
        int x, y, w, h;
    };
    std::array<Frame, 4> const frames { Frame { 60, 50, 900, 620 }, Frame { 700, 300, 1000, 600 },
        Frame { 120, 700, 620, 330 }, Frame { 1250, 60, 600, 380 } };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto const& w = frames[f];
        fill(p, pixmap, 0x303030, w.x + 6, w.y + 6, w.w, w.h);
        fill(p, pixmap, 0xf4f4f0, w.x, w.y, w.w, w.h);
        fill(p, pixmap, f == 1 ? 0x2a5db0 : 0x8a8f98, w.x, w.y, w.w, 28);
        XSetForeground(p.display, p.gc, 0xffffff);
        std::string const title = "Fenster " + std::to_string(f + 1);
        XDrawString(
            p.display, pixmap, p.gc, w.x + 10, w.y + 19, title.c_str(), static_cast<int>(title.size()));
        XSetForeground(p.display, p.gc, 0x202020);
        for (int line = 0; 44 + line * 16 < w.h; ++line) {
            auto const text = "Zeile " + std::to_string(line + index + static_cast<int>(f) * 100)
                + ": Protokoll der Wartung, Dienst gestartet, Verbindung geprüft, alles in Ordnung.";
            XDrawString(p.display, pixmap, p.gc, w.x + 10, w.y + 44 + line * 16, text.c_str(),
                std::min(static_cast<int>(text.size()), (w.w - 20) / 6));
        }
    }
    // One mark per tile, at a place that moves from picture to picture.
    auto const mark_x = 4 + (index * 7) % 52;
    auto const mark_y = 4 + (index * 11) % 52;
    for (int y = 0; y < p.height; y += tile)
        for (int x = 0; x < p.width; x += tile)
            fill(p, pixmap, 0xe0a020, x + mark_x, y + mark_y, 6, 6);
    return pixmap;
}

// Nanoseconds on the monotonic clock.
long long now_ns()
{
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return at.tv_sec * 1'000'000'000LL + at.tv_nsec;
}

void show(Painter const& p, Pixmap picture, unsigned long block)
{
    XCopyArea(p.display, picture, p.root, p.gc, 0, 0, static_cast<unsigned>(p.width),
        static_cast<unsigned>(p.height), 0, 0);
    fill(p, p.root, block, p.block_x, p.block_y, tile, tile);
    XSync(p.display, False);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: %s [BLOCK_X BLOCK_Y]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    auto const screen = DefaultScreen(display);
    auto const width = DisplayWidth(display, screen);
    auto const height = DisplayHeight(display, screen);
    Painter p { display, RootWindow(display, screen), nullptr, width, height,
        argc == 3 ? std::atoi(argv[1]) : width - tile, argc == 3 ? std::atoi(argv[2]) : height - tile };
    p.gc = XCreateGC(display, p.root, 0, nullptr);
    std::vector<Pixmap> pictures;
    char const* const count_text = std::getenv("VNC_FRAMES_PICTURES");
    int const picture_count = count_text ? std::max(2, std::atoi(count_text)) : default_picture_count;
    for (int i = 0; i < picture_count; ++i)
        pictures.push_back(make_picture(p, i));
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    bool running = false;
    unsigned long shown = 0;
    long long started = 0;
    long long next = 0;
    std::string line;
    while (true) {
        int wait_ms = -1;
        if (running)
            wait_ms = static_cast<int>(std::max(0LL, (next - now_ns()) / 1'000'000));
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        if (poll(&input, 1, wait_ms) > 0) {
            char chunk[256];
            auto const n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0)
                break;
            line.append(chunk, static_cast<std::size_t>(n));
            for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
                auto const command = line.substr(0, end);
                line.erase(0, end + 1);
                if (command == "calibrate") {
                    running = false;
                    show(p, pictures[0], calibration_colour);
                } else if (command == "run") {
                    running = true;
                    shown = 0;
                    started = next = now_ns();
                } else if (command == "stop" && running) {
                    running = false;
                    auto const seconds = static_cast<double>(now_ns() - started) / 1e9;
                    std::printf(
                        "put %lu pictures, %.1f a second\n", shown, static_cast<double>(shown) / seconds);
                    std::fflush(stdout);
                }
            }
            continue;
        }
        if (!running || now_ns() < next)
            continue;
        ++shown;
        show(p, pictures[shown % pictures.size()], block_colour(shown));
        // On the 60 Hz grid; a picture that comes late is not made up for.
        next += frame_ns;
        if (next < now_ns())
            next = now_ns() + frame_ns;
    }
    for (auto const picture : pictures)
        XFreePixmap(display, picture);
    XFreeGC(display, p.gc);
    XCloseDisplay(display);
}
