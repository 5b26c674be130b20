/*
 * Connects the RDP commands to FreeRDP controls laid over a window's page. The factory registered
 * at start-up checks the window, then passes on its overlay, its scale and two callbacks that
 * place the control's widget. At exit the sessions are closed before their workers are waited for.
 */
#include "shell/window/native_rdp.h"

#include "rdp/freerdp_control.h"
#include "rdp/rdp_hosts.h"
#include "shell/window/overlay_children.h"

void install_native_rdp(std::filesystem::path const& data_dir)
{
    set_rdp_control_factory([config_dir = data_dir / "rdp"](
                                HostWindow& window, RdpRect rect) -> RdpResult<std::shared_ptr<RdpControl>> {
        GtkOverlay* overlay = window.overlay();
        // A scale of zero or below is turned away here because the rectangles are divided by it.
        auto const scale = window.scale_factor();
        if (!overlay || !scale || *scale <= 0)
            return std::unexpected(
                RdpError { rdp_error::failed, "Das Fenster kann kein RDP-Control aufnehmen." });
        // Device pixels back to the page's CSS pixels, which the overlay places by.
        auto css = [factor = *scale](RdpRect r) {
            // At a factor of 1.5, a rectangle at x 300 with width 1200 becomes x 200 with width
            // 800.
            return Bounds { r.x / factor, r.y / factor, r.width / factor, r.height / factor };
        };
        FreeRdpPlace place;
        place.overlay = overlay;
        place.window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(overlay)));
        place.scale = gtk_widget_get_scale_factor(GTK_WIDGET(overlay));
        place.config_dir = config_dir;
        place.add_child
            = [overlay, css](GtkWidget* child, RdpRect r) { add_overlay_child(overlay, child, css(r)); };
        place.move_child = [css](GtkWidget* child, RdpRect r) { set_overlay_child_bounds(child, css(r)); };
        return create_freerdp_control(place, rect);
    });
}

void close_native_rdp()
{
    close_all_rdp_sessions();
    join_freerdp_workers(std::chrono::seconds(5));
}
