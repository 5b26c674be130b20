/*
 * A one-shot main-loop timer shows the main window and then closes the splash; the windows object
 * must outlive the timer, which keeps its address.
 */
#include "shell/splash/splash_handover.h"

#include "gobject/guard_callback.h"

namespace {

constexpr guint handover_ms = 5000;

gboolean hand_over(gpointer data)
{
    auto& windows = *static_cast<ShellWindows*>(data);
    guard_callback([&] {
        windows.show_and_focus(main_window_spec.label);
        windows.close(splash_window_spec.label);
    });
    return G_SOURCE_REMOVE;
}

} // namespace

void start_splash_handover(ShellWindows& windows)
{
    g_timeout_add(handover_ms, hand_over, &windows);
}
