#pragma once

#include "rdp/freerdp_control.h"
#include "rdp/freerdp_desktop_key.h"
#include "rdp/freerdp_session.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The keyboard, pointer and wheel of the view's widget, sent to the server through the worker; the
// keyboard grab of the keyboard hook and of Ctrl and Alt held together, and the keys that grab took
// from an X11 desktop handed back to it; the local keys for full screen and for giving the focus back.
// Whatever was sent as pressed is sent as released when the keyboard leaves the widget, since its
// releases then go elsewhere. UI thread; lives no longer than the widget.
class FreeRdpInput {
public:
    FreeRdpInput(GtkWidget* widget, FreeRdpPlace const& place, std::shared_ptr<FreeRdpSession> session);
    FreeRdpInput(FreeRdpInput const&) = delete;
    FreeRdpInput& operator=(FreeRdpInput const&) = delete;

    void ungrab();
    // Sends the release of every key and button the server holds as pressed.
    void release_all();

private:
    std::pair<double, double> to_remote(double x, double y) const;
    void send_mouse(std::uint16_t flags, double x, double y);
    bool fullscreen() const;
    bool hook_wants_grab() const;
    void grab();
    void hold_chord(GdkEventKey const& event);
    bool keep_for_desktop(GdkEventKey const& event);
    bool handed_back(GdkEventKey const& event);

    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);

    GtkWidget* m_widget;
    FreeRdpPlace m_place;
    std::shared_ptr<FreeRdpSession> m_session;
    bool m_grabbed = false;
    bool m_chord = false; // the grab is held for Ctrl and Alt held together
    bool const m_can_hand_back; // X11 with XTEST
    std::uint16_t m_kept = 0; // the key code the grab took for the desktop, until its release
    std::vector<HandedKey> m_handed; // key events handed to the desktop that may come back
    std::vector<std::uint32_t> m_keys; // scancodes sent as pressed
    std::uint16_t m_buttons = 0; // PTR_FLAGS_BUTTON* sent as pressed
    std::pair<double, double> m_last_pointer {};
};
