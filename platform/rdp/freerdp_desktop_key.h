#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

// A key the picture took under its grab of Ctrl and Alt, handed back to an X11 desktop: the X server
// takes it again as if typed (XTEST), now without the picture's grab, so that a desktop's passive
// grab of the combination starts as it would have without the picture. What no grab takes comes back
// to the picture's window as ordinary key events. UI thread.

struct HandedKey {
    std::uint16_t keycode;
    bool down;
};

// Whether keys can be handed back on this display: X11 with the XTEST extension.
bool desktop_takes_keys_back(GdkDisplay* display);

// Types the key of `keycode` on the display again, with Ctrl and Alt pressed before it (and let go
// after it) where asked; the key events sent, in order.
std::vector<HandedKey> hand_key_to_desktop(
    GdkDisplay* display, std::uint16_t keycode, bool press_ctrl, bool press_alt);
