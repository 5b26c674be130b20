#pragma once

#include <gtk/gtk.h>

// GNOME's compositor lets the keyboard grab of an XWayland client keep the compositor's own shortcuts
// from running only for windows that ask for that, by a client message to the root window. The
// program's window asks, so that the picture's grabs keep Ctrl+Alt+Left and Right from switching
// workspaces there. X11 window managers ignore the message; on Wayland it is not sent. UI thread.
void ask_compositor_to_honour_keyboard_grabs(GtkWindow* window);
