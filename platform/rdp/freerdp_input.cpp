#include "rdp/freerdp_input.h"

#include "rdp/freerdp_xwayland_grab.h"

#include <freerdp/input.h>
#include <freerdp/locale/keyboard.h>

#include <algorithm>

FreeRdpInput::FreeRdpInput(
    GtkWidget* widget, FreeRdpPlace const& place, std::shared_ptr<FreeRdpSession> session)
    : m_widget(widget)
    , m_place(place)
    , m_session(std::move(session))
    , m_can_hand_back(desktop_takes_keys_back(gtk_widget_get_display(widget)))
{
    ask_compositor_to_honour_keyboard_grabs(m_place.window);
    gtk_widget_add_events(m_widget,
        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
            | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(m_widget, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(m_widget, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(m_widget, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(m_widget, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

// A widget position in the remote picture's pixels.
std::pair<double, double> FreeRdpInput::to_remote(double x, double y) const
{
    int const scale = std::max(m_place.scale, 1);
    std::uint32_t width = 0, height = 0;
    {
        std::scoped_lock lock(m_session->frame_mutex);
        width = m_session->frame_width;
        height = m_session->frame_height;
    }
    GtkAllocation allocation {};
    gtk_widget_get_allocation(m_widget, &allocation);
    if (m_session->smart_sizing && allocation.width > 0 && allocation.height > 0 && width && height)
        return { x * width / allocation.width, y * height / allocation.height };
    return { x * scale, y * scale };
}

void FreeRdpInput::send_mouse(std::uint16_t flags, double x, double y)
{
    m_last_pointer = { x, y };
    auto [rx, ry] = to_remote(x, y);
    m_session->queue(MouseInput { flags, static_cast<std::uint16_t>(std::clamp(rx, 0.0, 65535.0)),
        static_cast<std::uint16_t>(std::clamp(ry, 0.0, 65535.0)) });
}

bool FreeRdpInput::fullscreen() const
{
    GdkWindow* window = m_place.window ? gtk_widget_get_window(GTK_WIDGET(m_place.window)) : nullptr;
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
}

bool FreeRdpInput::hook_wants_grab() const
{
    return m_session->hook_mode == 1 || (m_session->hook_mode == 2 && fullscreen());
}

void FreeRdpInput::grab()
{
    GdkWindow* window = gtk_widget_get_window(m_widget);
    if (!(hook_wants_grab() || m_chord) || !window || m_grabbed)
        return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    m_grabbed
        = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr)
        == GDK_GRAB_SUCCESS;
}

// Desktops bind Ctrl+Alt+Left and Right (workspaces) and key daemons Ctrl+Alt+Pause with passive
// grabs on the root window, which take those keys before the picture sees them. While Ctrl and Alt
// are both held in the picture it grabs the keyboard itself: an active grab keeps any passive one
// from starting (on Wayland GDK's grab asks the compositor to inhibit its shortcuts instead). The
// grab goes with the release of either, unless the keyboard hook holds one anyway. On X11 the other
// keys typed under this grab go back to the desktop (keep_for_desktop).
void FreeRdpInput::hold_chord(GdkEventKey const& event)
{
    bool const is_ctrl = event.keyval == GDK_KEY_Control_L || event.keyval == GDK_KEY_Control_R;
    bool const is_alt = event.keyval == GDK_KEY_Alt_L || event.keyval == GDK_KEY_Alt_R
        || event.keyval == GDK_KEY_Meta_L || event.keyval == GDK_KEY_Meta_R;
    if (!is_ctrl && !is_alt)
        return;
    if (event.type == GDK_KEY_RELEASE) {
        if (!m_chord)
            return;
        m_chord = false;
        if (!hook_wants_grab())
            ungrab();
        return;
    }
    bool const other_held = is_ctrl ? (event.state & GDK_MOD1_MASK) : (event.state & GDK_CONTROL_MASK);
    if (!other_held || m_chord)
        return;
    m_chord = true;
    grab();
}

// Under the grab of Ctrl and Alt alone (not the keyboard hook's), a key that is not the program's own
// is the desktop's: the server does not get it, and once it is let go the desktop gets it typed again
// without the grab, with Ctrl and Alt pressed around it where they were let go first. Its repeats are
// dropped. Handed back at its release, since the X server would drop a press of a key still held.
bool FreeRdpInput::keep_for_desktop(GdkEventKey const& event)
{
    bool const down = event.type == GDK_KEY_PRESS;
    if (m_kept) {
        if (event.hardware_keycode != m_kept)
            return false;
        if (down)
            return true;
        m_kept = 0;
        bool const ctrl = event.state & GDK_CONTROL_MASK;
        bool const alt = event.state & GDK_MOD1_MASK;
        ungrab();
        auto handed
            = hand_key_to_desktop(gtk_widget_get_display(m_widget), event.hardware_keycode, !ctrl, !alt);
        m_handed.insert(m_handed.end(), handed.begin(), handed.end());
        // The grab comes back once the desktop is done with them: when the last of them comes back,
        // or with the focus its grab took.
        m_chord = ctrl && alt;
        return true;
    }
    if (!down || event.is_modifier || !m_can_hand_back || !m_chord || !m_grabbed || hook_wants_grab())
        return false;
    m_kept = event.hardware_keycode;
    return true;
}

// Whether the event is one of the keys handed to the desktop, coming back since nothing took it. The
// desktop's grabs take some of them; the others come back in order, before any key typed later.
bool FreeRdpInput::handed_back(GdkEventKey const& event)
{
    bool const down = event.type == GDK_KEY_PRESS;
    auto const it = std::ranges::find_if(
        m_handed, [&](HandedKey key) { return key.keycode == event.hardware_keycode && key.down == down; });
    if (it == m_handed.end()) {
        m_handed.clear();
        return false;
    }
    m_handed.erase(m_handed.begin(), it + 1);
    return true;
}

void FreeRdpInput::ungrab()
{
    m_chord = false;
    if (!m_grabbed)
        return;
    m_grabbed = false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_widget));
    gdk_seat_ungrab(seat);
}

gboolean FreeRdpInput::on_key(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto& self = *static_cast<FreeRdpInput*>(data);
    bool const down = event->type == GDK_KEY_PRESS;
    // What the desktop did not take of a key handed to it is the remote computer's, as it would have
    // been without the grab.
    if (self.handed_back(*event)) {
        if (self.m_handed.empty())
            self.grab();
    } else {
        // Grabbed before the key goes on: once the server has Ctrl and Alt, the program has their grab.
        self.hold_chord(*event);
        bool const ctrl_alt = (event->state & GDK_CONTROL_MASK) && (event->state & GDK_MOD1_MASK);
        if (down && ctrl_alt && (event->keyval == GDK_KEY_Pause || event->keyval == GDK_KEY_Break)) {
            self.m_session->raise_event(
                self.fullscreen() ? rdp_event::leave_fullscreen : rdp_event::request_fullscreen,
                std::nullopt);
            return TRUE;
        }
        if (down && ctrl_alt && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Right)) {
            // Ctrl and Alt were sent as pressed; their releases will go to the page.
            self.release_all();
            self.ungrab();
            if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(self.m_place.overlay)))
                gtk_widget_grab_focus(page);
            self.m_session->raise_event(rdp_event::focus_released, std::nullopt);
            return TRUE;
        }
        if (self.keep_for_desktop(*event))
            return TRUE;
    }
    DWORD const scancode = freerdp_keyboard_get_rdp_scancode_from_x11_keycode(event->hardware_keycode);
    if (!scancode)
        return TRUE;
    auto& keys = self.m_keys;
    if (down && std::ranges::find(keys, scancode) == keys.end())
        keys.push_back(scancode);
    if (!down)
        std::erase(keys, scancode);
    self.m_session->queue(KeyInput { down, scancode });
    return TRUE;
}

void FreeRdpInput::release_all()
{
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
        m_session->queue(KeyInput { false, *it });
    m_keys.clear();
    for (std::uint16_t button : { PTR_FLAGS_BUTTON1, PTR_FLAGS_BUTTON2, PTR_FLAGS_BUTTON3 }) {
        if (m_buttons & button)
            send_mouse(button, m_last_pointer.first, m_last_pointer.second);
    }
    m_buttons = 0;
}

gboolean FreeRdpInput::on_button(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    auto& self = *static_cast<FreeRdpInput*>(data);
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;
    if (event->type == GDK_BUTTON_PRESS)
        gtk_widget_grab_focus(widget);
    std::uint16_t flags = event->type == GDK_BUTTON_PRESS ? PTR_FLAGS_DOWN : 0;
    switch (event->button) {
    case 1:
        flags |= PTR_FLAGS_BUTTON1;
        break;
    case 2:
        flags |= PTR_FLAGS_BUTTON3;
        break;
    case 3:
        flags |= PTR_FLAGS_BUTTON2;
        break;
    default:
        return TRUE;
    }
    auto const button = static_cast<std::uint16_t>(flags & ~PTR_FLAGS_DOWN);
    if (event->type == GDK_BUTTON_PRESS)
        self.m_buttons |= button;
    else
        self.m_buttons = static_cast<std::uint16_t>(self.m_buttons & ~button);
    self.send_mouse(flags, event->x, event->y);
    return TRUE;
}

gboolean FreeRdpInput::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    static_cast<FreeRdpInput*>(data)->send_mouse(PTR_FLAGS_MOVE, event->x, event->y);
    return TRUE;
}

gboolean FreeRdpInput::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data)
{
    auto& self = *static_cast<FreeRdpInput*>(data);
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP)
        dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        dy = event->delta_y;
    if (dy == 0)
        return TRUE;
    std::uint16_t flags = PTR_FLAGS_WHEEL | (dy < 0 ? 0x0078 : (PTR_FLAGS_WHEEL_NEGATIVE | 0x0088));
    self.send_mouse(flags, event->x, event->y);
    return TRUE;
}

namespace {

// The lock keys as the display has them now, as the synchronize event carries them.
std::uint16_t lock_keys(GtkWidget* widget)
{
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    std::uint16_t flags = 0;
    if (gdk_keymap_get_caps_lock_state(keymap))
        flags |= KBD_SYNC_CAPS_LOCK;
    if (gdk_keymap_get_num_lock_state(keymap))
        flags |= KBD_SYNC_NUM_LOCK;
    if (gdk_keymap_get_scroll_lock_state(keymap))
        flags |= KBD_SYNC_SCROLL_LOCK;
    return flags;
}

} // namespace

// Keys held while the keyboard was elsewhere were released there: the server only learns the locks.
gboolean FreeRdpInput::on_focus_in(GtkWidget* widget, GdkEvent*, gpointer data)
{
    auto& self = *static_cast<FreeRdpInput*>(data);
    self.m_session->queue(FocusInInput { lock_keys(widget) });
    // A desktop's grab of a key handed to it took the focus for a moment; Ctrl and Alt may still be held.
    GdkModifierType const held = static_cast<GdkModifierType>(
        gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(gtk_widget_get_display(widget))));
    if ((held & GDK_CONTROL_MASK) && (held & GDK_MOD1_MASK))
        self.m_chord = true;
    self.grab();
    return FALSE;
}

gboolean FreeRdpInput::on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    auto& self = *static_cast<FreeRdpInput*>(data);
    self.release_all();
    self.ungrab();
    // Its release goes elsewhere.
    self.m_kept = 0;
    return FALSE;
}
