/*
 * Shows the remote picture in a drawing area laid over the page, with holes where the page must
 * show through. The widget is visible only while the caller wants it and the session is connected;
 * a change of either runs the same visibility step. Rectangles from outside are in device pixels
 * and GTK works in logical ones, so sizes are divided or multiplied by the place's scale. The
 * session's frame is read under its mutex, both for drawing and for working out which area to
 * redraw.
 */
#include "rdp/freerdp_view.h"

#include <algorithm>
#include <cmath>

FreeRdpView::FreeRdpView(FreeRdpPlace const& place, std::shared_ptr<FreeRdpSession> session, RdpRect rect)
    : m_place(place)
    , m_session(std::move(session))
    , m_rect(rect)
{
    m_widget = gtk_drawing_area_new();
    m_session->widget = m_widget;
    gtk_widget_set_can_focus(m_widget, TRUE);
    g_signal_connect(m_widget, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(m_widget, "realize", G_CALLBACK(on_realize), this);
    if (m_place.add_child)
        m_place.add_child(m_widget, rect);
    else
        gtk_overlay_add_overlay(m_place.overlay, m_widget);
    gtk_widget_hide(m_widget);
    m_session->connection_changed = [this] { apply_visibility(); };
}

FreeRdpView::~FreeRdpView()
{
    // The session is shared and may outlive the view, so the callback holding this and the widget
    // pointer are cleared before the widget goes.
    m_session->connection_changed = nullptr;
    m_session->widget = nullptr;
    gtk_widget_destroy(m_widget);
}

void FreeRdpView::place(RdpRect rect)
{
    // Kept even where nothing can move the child: client_rect and shape_region fall back on its
    // size.
    m_rect = rect;
    if (m_place.move_child)
        m_place.move_child(m_widget, rect);
    apply_shape();
}

void FreeRdpView::show(bool visible)
{
    m_wanted = visible;
    apply_visibility();
}

// A hidden picture keeps no keyboard: the page beneath gets it and shows what comes instead.
void FreeRdpView::apply_visibility()
{
    bool const visible = m_wanted && m_session->connected_for_ui;
    GtkWidget* page = gtk_bin_get_child(GTK_BIN(m_place.overlay));
    if (!visible && page && gtk_widget_is_focus(m_widget))
        gtk_widget_grab_focus(page);
    gtk_widget_set_visible(m_widget, visible);
}

void FreeRdpView::raise()
{
    // The last position in the overlay's order is the topmost.
    gtk_overlay_reorder_overlay(m_place.overlay, m_widget, -1);
    gtk_widget_queue_draw(m_widget);
}

void FreeRdpView::focus()
{
    gtk_widget_grab_focus(m_widget);
}

RdpRect FreeRdpView::client_rect() const
{
    int const scale = std::max(m_place.scale, 1);
    GtkAllocation allocation {};
    gtk_widget_get_allocation(m_widget, &allocation);
    // GTK reports 1 by 1 until the first layout; the placed rectangle stands in and is already in
    // device pixels. Afterwards an allocation of 800 by 600 at scale 2 gives 1600 by 1200.
    if (allocation.width <= 1 && allocation.height <= 1)
        return { 0, 0, m_rect.width, m_rect.height };
    return { 0, 0, allocation.width * scale, allocation.height * scale };
}

void FreeRdpView::set_cutouts(std::vector<RdpRect> const& holes)
{
    m_holes = holes;
    apply_shape();
}

// The widget's area less the cut-outs, in logical pixels; null when nothing is cut out.
cairo_region_t* FreeRdpView::shape_region() const
{
    if (m_holes.empty())
        return nullptr;
    int const scale = std::max(m_place.scale, 1);
    GtkAllocation allocation {};
    gtk_widget_get_allocation(m_widget, &allocation);
    // The larger of allocation and placed size, so that a region made before the first layout does
    // not cut the picture down to a pixel. The caller destroys the region returned.
    cairo_rectangle_int_t whole { 0, 0, std::max(allocation.width, m_rect.width / scale),
        std::max(allocation.height, m_rect.height / scale) };
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    for (auto const& hole : m_holes) {
        // Sizes round up: a hole 21 pixels wide at scale 2 becomes (21 + 1) / 2 = 11, where plain
        // division would give 10 and leave a strip covered.
        cairo_rectangle_int_t cut { hole.x / scale, hole.y / scale, (hole.width + scale - 1) / scale,
            (hole.height + scale - 1) / scale };
        cairo_region_subtract_rectangle(region, &cut);
    }
    return region;
}

// Cut-outs become holes for drawing and input alike, in the widget's window and in the window the
// overlay keeps for it: that one covers the page too, so the page would neither be drawn nor
// receive the pointer beneath a hole in the widget's window alone.
void FreeRdpView::apply_shape()
{
    GdkWindow* window = gtk_widget_get_window(m_widget);
    // There is no window to shape before the widget is realized; on_realize comes back here for
    // cut-outs set earlier.
    if (!window)
        return;
    GdkWindow* holder = gtk_widget_get_parent_window(m_widget);
    // Without a window of its own for the child, the parent is the overlay's window, and shaping
    // that would cut the page away as well.
    if (holder == gtk_widget_get_window(GTK_WIDGET(m_place.overlay)))
        holder = nullptr;
    cairo_region_t* region = shape_region();
    for (GdkWindow* shaped : { window, holder }) {
        if (!shaped)
            continue;
        // A null region takes the shape off again, which is how emptying the cut-outs closes the
        // holes.
        gdk_window_shape_combine_region(shaped, region, 0, 0);
        gdk_window_input_shape_combine_region(shaped, region, 0, 0);
    }
    if (region)
        cairo_region_destroy(region);
    // The whole overlay is redrawn, since the page has to be painted where a hole has just opened.
    gtk_widget_queue_draw(GTK_WIDGET(m_place.overlay));
}

gboolean FreeRdpView::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto& self = *static_cast<FreeRdpView*>(data);
    auto& session = *self.m_session;
    // Shaping the windows does not keep this drawing out of the cut-outs: without the clip the
    // picture still covers the page there.
    if (cairo_region_t* region = self.shape_region()) {
        gdk_cairo_region(cr, region);
        cairo_clip(cr);
        cairo_region_destroy(region);
    }
    // Held until the painting is done: the surface below uses the frame's bytes in place, without
    // a copy.
    std::scoped_lock lock(session.frame_mutex);
    if (session.frame.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        return TRUE;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(session.frame.data(), CAIRO_FORMAT_RGB24,
        static_cast<int>(session.frame_width), static_cast<int>(session.frame_height),
        static_cast<int>(session.frame_stride));
    int const scale = std::max(self.m_place.scale, 1);
    // Black fills whatever the picture does not cover when it is drawn unscaled in a larger
    // widget.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (session.smart_sizing) {
        double const w = gtk_widget_get_allocated_width(widget);
        double const h = gtk_widget_get_allocated_height(widget);
        // A frame 1600 wide in a widget 800 wide is drawn at 0.5. The clip was set before this, so
        // it stays in the widget's units.
        cairo_scale(cr, w / session.frame_width, h / session.frame_height);
    } else {
        // Keeps one frame pixel to one device pixel: at scale 2 a frame 1600 wide covers 800
        // logical pixels.
        cairo_surface_set_device_scale(surface, scale, scale);
    }
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return TRUE;
}

void FreeRdpView::on_realize(GtkWidget*, gpointer data)
{
    static_cast<FreeRdpView*>(data)->apply_shape();
}

void queue_frame_draw(FreeRdpSession& session)
{
    // Cleared before the region is taken, so that the flag is not reset for a change added to the
    // fresh region afterwards.
    session.draw_pending = false;
    cairo_rectangle_int_t changed {};
    std::uint32_t width = 0, height = 0;
    {
        std::scoped_lock lock(session.frame_mutex);
        cairo_region_get_extents(session.dirty, &changed);
        cairo_region_destroy(session.dirty);
        // The region starts anew even if nothing can be drawn below; those changes are not kept
        // for later.
        session.dirty = cairo_region_create();
        width = session.frame_width;
        height = session.frame_height;
    }
    if (!session.widget || changed.width <= 0 || changed.height <= 0 || !width || !height)
        return;
    double scale_x = 1.0 / std::max(gtk_widget_get_scale_factor(session.widget), 1);
    double scale_y = scale_x;
    if (session.smart_sizing) {
        scale_x = static_cast<double>(gtk_widget_get_allocated_width(session.widget)) / width;
        scale_y = static_cast<double>(gtk_widget_get_allocated_height(session.widget)) / height;
    }
    // Outward by a pixel: scaled drawing blends across the rectangle's edges.
    int const left = static_cast<int>(std::floor(changed.x * scale_x)) - 1;
    int const top = static_cast<int>(std::floor(changed.y * scale_y)) - 1;
    int const right = static_cast<int>(std::ceil((changed.x + changed.width) * scale_x)) + 1;
    int const bottom = static_cast<int>(std::ceil((changed.y + changed.height) * scale_y)) + 1;
    // With a frame 1600 wide in a widget 800 wide, a change at x 101, 10 wide, spans 50.5 to 55.5:
    // left is 50 - 1 = 49, right is 56 + 1 = 57, and 8 pixels are redrawn.
    gtk_widget_queue_draw_area(session.widget, left, top, right - left, bottom - top);
}
