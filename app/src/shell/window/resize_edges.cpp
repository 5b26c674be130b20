/*
 * Lays eight undrawn event boxes along a window's edges and corners and turns a primary-button
 * press on one into a resize drag that the window manager runs. Each box carries a pointer to its
 * row of a constant table, and the press and realize handlers read the edge and the cursor from
 * it. The same pointer tells the window-state handler which of the overlay's children are bands to
 * show or hide.
 */
#include "shell/window/resize_edges.h"

#include "shell/window/overlay_children.h"

namespace {

constexpr char const* edge_key = "vantorel-resize-edge";
// Logical pixels: an edge band is 5 thick and stretches along its side, a corner is a 12 by 12
// square.
constexpr int band = 5;
constexpr int corner = 12;

struct EdgeBand {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
    char const* cursor;
};

// The boxes keep pointers to these rows, so the table has to outlive every window.
constexpr EdgeBand bands[] = {
    { GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, "n-resize" },
    { GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, "s-resize" },
    { GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, "w-resize" },
    { GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, "e-resize" },
    { GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, "nw-resize" },
    { GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, "ne-resize" },
    { GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, "sw-resize" },
    { GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, "se-resize" },
};

// Null for a widget without the key, which is how on_window_state passes over the overlay's other
// children.
EdgeBand const* band_of(GtkWidget* widget)
{
    return static_cast<EdgeBand const*>(g_object_get_data(G_OBJECT(widget), edge_key));
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer)
{
    // A double click also arrives here, as a press of another type; it and the other buttons go on
    // to further handlers.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    // Root coordinates and the press's own time, because the window manager follows the pointer
    // from here on.
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)), band_of(widget)->edge,
        static_cast<gint>(event->button), static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
        event->time);
    return TRUE;
}

// A child of an overlay has a window of its own there, which a windowless band shares with nothing.
void on_realize(GtkWidget* widget, gpointer)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), band_of(widget)->cursor);
    gdk_window_set_cursor(window, cursor);
    // The GDK window holds its own reference. The cursor is null when the theme has none of that
    // name.
    if (cursor)
        g_object_unref(cursor);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer overlay)
{
    constexpr auto framed_away
        = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    // One of the three states is enough to hide the bands: focused alone shows them, focused and
    // maximised hides them.
    bool const shown = !(event->new_window_state & framed_away);
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* child = children; child; child = child->next)
        if (band_of(GTK_WIDGET(child->data)))
            gtk_widget_set_visible(GTK_WIDGET(child->data), shown);
    // Only the list belongs to the caller, not the widgets in it.
    g_list_free(children);
    return FALSE;
}

} // namespace

void add_resize_edges(GtkWindow* window, GtkOverlay* overlay)
{
    for (auto const& edge : bands) {
        GtkWidget* box = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
        gtk_widget_set_halign(box, edge.halign);
        gtk_widget_set_valign(box, edge.valign);
        // -1 leaves a filled direction to the overlay: north becomes -1 by 5, west 5 by -1,
        // north-west 12 by 12.
        gtk_widget_set_size_request(box,
            edge.halign == GTK_ALIGN_FILL ? -1 : (edge.valign == GTK_ALIGN_FILL ? band : corner),
            edge.valign == GTK_ALIGN_FILL ? -1 : (edge.halign == GTK_ALIGN_FILL ? band : corner));
        g_object_set_data(G_OBJECT(box), edge_key, const_cast<EdgeBand*>(&edge));
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), nullptr);
        g_signal_connect(box, "realize", G_CALLBACK(on_realize), nullptr);
        add_overlay_top_child(overlay, box);
    }
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), overlay);
}
