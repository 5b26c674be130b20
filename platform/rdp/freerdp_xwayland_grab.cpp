/*
 * Sends one client message to the X11 root window on behalf of a realized window; a null,
 * unrealized or non-X11 window is left alone.
 */
#include "rdp/freerdp_xwayland_grab.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

void ask_compositor_to_honour_keyboard_grabs(GtkWindow* window)
{
    GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window))
        return;
    Display* x = GDK_WINDOW_XDISPLAY(gdk_window);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdk_window);
    event.xclient.message_type = XInternAtom(x, "_XWAYLAND_MAY_GRAB_KEYBOARD", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only queues the request in Xlib's buffer; the flush sends it out now.
    XFlush(x);
}
