/*
 * Places widgets over a web page at positions given in the page's CSS pixels. Bounds and the top
 * mark are kept on the child widgets as object data; when GTK lays out the overlay, the position
 * handler scales the stored bounds by the page's zoom and text resolution at that moment. A move
 * or a scale change therefore only needs to queue a new layout. The layout handler must be
 * attached to the overlay for stored bounds to have an effect.
 */
#include "shell/window/overlay_children.h"

#include "commands/device_pixels.h"

#include <algorithm>
#include <webkit2/webkit2.h>

namespace {

constexpr char const* bounds_key = "vantorel-overlay-bounds";
constexpr char const* top_key = "vantorel-overlay-top";

gboolean on_get_child_position(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
    auto const* css = static_cast<Bounds const*>(g_object_get_data(G_OBJECT(child), bounds_key));
    // FALSE leaves a child without stored bounds to GTK's own placement by alignment and margins.
    if (!css)
        return FALSE;
    *allocation = overlay_child_rectangle(*css, overlay_page_scale(overlay));
    return TRUE;
}

void on_scale_changed(GObject*, GParamSpec*, gpointer overlay)
{
    gtk_widget_queue_resize(GTK_WIDGET(overlay));
}

GtkWidget* base_of(GtkWidget* child)
{
    // A GtkOverlay is a GtkBin whose one bin child is the widget under the overlays. A child
    // without a parent gives null, which callers check.
    GtkWidget* parent = gtk_widget_get_parent(child);
    return GTK_IS_BIN(parent) ? gtk_bin_get_child(GTK_BIN(parent)) : nullptr;
}

void store_bounds(GtkWidget* child, Bounds const& css)
{
    // Storing under the same key again runs the delete function on the previous copy, so the
    // widget owns one Bounds at a time and frees it when it goes.
    g_object_set_data_full(G_OBJECT(child), bounds_key, new Bounds(css),
        [](gpointer data) { delete static_cast<Bounds*>(data); });
}

// A child's window is raised whenever it is shown, so the top children are raised after it.
void raise_top_children(GtkOverlay* overlay)
{
    // The list is a copy, so reordering inside the loop does not disturb the walk; only the list
    // is freed afterwards, not the widgets.
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* item = children; item; item = item->next) {
        auto* child = GTK_WIDGET(item->data);
        if (!g_object_get_data(G_OBJECT(child), top_key))
            continue;
        // Index -1 moves the child to the end of the order, which is drawn topmost.
        gtk_overlay_reorder_overlay(overlay, child, -1);
        if (GdkWindow* window = gtk_widget_get_window(child); window && gtk_widget_get_mapped(child))
            gdk_window_raise(window);
    }
    g_list_free(children);
}

} // namespace

void attach_overlay_layout(GtkOverlay* overlay)
{
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_get_child_position), nullptr);
    GtkWidget* base = gtk_bin_get_child(GTK_BIN(overlay));
    if (!base || !WEBKIT_IS_WEB_VIEW(base))
        return;
    // Both connections are tied to the overlay's life, so that a screen that outlives it does not
    // call back with a dead pointer.
    g_signal_connect_object(
        base, "notify::zoom-level", G_CALLBACK(on_scale_changed), overlay, G_CONNECT_DEFAULT);
    // The desktop's text scaling changes the page's layout as a zoom does.
    g_signal_connect_object(gtk_widget_get_screen(base), "notify::resolution", G_CALLBACK(on_scale_changed),
        overlay, G_CONNECT_DEFAULT);
}

double overlay_page_scale(GtkOverlay* overlay)
{
    GtkWidget* base = gtk_bin_get_child(GTK_BIN(overlay));
    if (!base || !WEBKIT_IS_WEB_VIEW(base))
        return 1;
    // WebKit takes the same resolution for its text scale.
    return page_scale(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(base)),
        gdk_screen_get_resolution(gtk_widget_get_screen(base)));
}

GdkRectangle overlay_child_rectangle(Bounds const& css, double scale)
{
    // A width or height that scales to 0 or less becomes 1, so the child keeps a non-empty area;
    // positions are not clamped.
    return GdkRectangle {
        device_pixels(css.x, scale),
        device_pixels(css.y, scale),
        std::max(device_pixels(css.width, scale), 1),
        std::max(device_pixels(css.height, scale), 1),
    };
}

void add_overlay_child(GtkOverlay* overlay, GtkWidget* child, Bounds const& css)
{
    // The bounds are stored before the child joins the overlay, so its first layout already finds
    // them.
    store_bounds(child, css);
    gtk_overlay_add_overlay(overlay, child);
    gtk_widget_show(child);
    raise_top_children(overlay);
}

void add_overlay_top_child(GtkOverlay* overlay, GtkWidget* child)
{
    // Only the presence of the mark is tested, so the 1 merely has to be non-null.
    g_object_set_data(G_OBJECT(child), top_key, GINT_TO_POINTER(1));
    gtk_overlay_add_overlay(overlay, child);
    gtk_widget_show(child);
}

void set_overlay_child_bounds(GtkWidget* child, Bounds const& css)
{
    store_bounds(child, css);
    gtk_widget_queue_resize(child);
}

void set_overlay_child_shown(GtkWidget* child, bool shown)
{
    GtkWidget* base = base_of(child);
    GtkWidget* window = gtk_widget_get_toplevel(child);
    GtkWidget* focus = GTK_IS_WINDOW(window) ? gtk_window_get_focus(GTK_WINDOW(window)) : nullptr;
    // The page takes the focus before the child is hidden, but only if the child or nothing held
    // it; focus in another widget stays where it is.
    if (!shown && base && (focus == child || focus == nullptr))
        gtk_widget_grab_focus(base);
    gtk_widget_set_visible(child, shown);
    if (shown && GTK_IS_OVERLAY(gtk_widget_get_parent(child)))
        raise_top_children(GTK_OVERLAY(gtk_widget_get_parent(child)));
    if (shown)
        gtk_widget_grab_focus(child);
}

bool pass_key_to_base(GtkWidget* child, GdkEventKey* event)
{
    GtkWidget* base = base_of(child);
    GtkWidget* window = gtk_widget_get_toplevel(child);
    if (!base || !GTK_IS_WINDOW(window))
        return false;
    // The window sends the key to whichever widget has the focus, so the page must have it first.
    // The result tells whether the key was handled.
    gtk_widget_grab_focus(base);
    return gtk_window_propagate_key_event(GTK_WINDOW(window), event);
}
