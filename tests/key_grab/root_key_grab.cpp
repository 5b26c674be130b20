// Holds passive grabs of Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Pause on the root window of
// $DISPLAY, as a desktop that binds them does, whatever lock keys are on. Prints "ready" once the
// grabs stand, or "refused" when another client holds one of them, then "grabbed <keysym>" for each
// of those keys it takes. Ends on SIGTERM or when its standard input closes.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

bool g_refused = false;

int on_error(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_refused = true;
    return 0;
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::puts("no display");
        return 1;
    }
    XSetErrorHandler(on_error);
    Window const root = DefaultRootWindow(display);
    std::array<unsigned, 4> const locks { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
    for (KeySym symbol : { XK_Left, XK_Right, XK_Pause }) {
        KeyCode const code = XKeysymToKeycode(display, symbol);
        for (unsigned lock : locks)
            XGrabKey(display, code, ControlMask | Mod1Mask | lock, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    std::puts(g_refused ? "refused" : "ready");
    std::fflush(stdout);

    std::array<pollfd, 2> fds { pollfd { ConnectionNumber(display), POLLIN, 0 }, pollfd { 0, POLLIN, 0 } };
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress)
                continue;
            char const* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::printf("grabbed %s\n", name ? name : "?");
            std::fflush(stdout);
        }
        if (poll(fds.data(), fds.size(), -1) < 0)
            return 1;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
