/*
 * Plays a key, with Ctrl and Alt around it if asked, into the X server through XTest and returns
 * the events in the order sent. It needs desktop_takes_keys_back to have returned true for the
 * display.
 */
#include "rdp/freerdp_desktop_key.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

bool desktop_takes_keys_back(GdkDisplay* display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(
        gdk_x11_display_get_xdisplay(display), &event_base, &error_base, &major, &minor);
}

std::vector<HandedKey> hand_key_to_desktop(
    GdkDisplay* display, std::uint16_t keycode, bool press_ctrl, bool press_alt)
{
    Display* x = gdk_x11_display_get_xdisplay(display);
    std::vector<HandedKey> sent;
    auto send = [&](std::uint16_t code, bool down) {
        // 0 means a modifier not asked for or without a key; it is neither sent nor recorded.
        if (!code)
            return;
        XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
        sent.push_back({ code, down });
    };
    std::uint16_t const ctrl = press_ctrl ? XKeysymToKeycode(x, XK_Control_L) : 0;
    std::uint16_t const alt = press_alt ? XKeysymToKeycode(x, XK_Alt_L) : 0;
    send(ctrl, true);
    send(alt, true);
    send(keycode, true);
    send(keycode, false);
    send(alt, false);
    send(ctrl, false);
    // Without this the events could wait in Xlib's buffer.
    XFlush(x);
    return sent;
}
