#pragma once

#include "rdp/freerdp_control.h"
#include "rdp/freerdp_session.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

// The widget that shows one control's picture over the page: laid into the overlay hidden, placed,
// raised and cut out as the session code asks; shown when asked and only while the session is
// connected, so a connect or a log-on that fails never covers the page. UI thread.
class FreeRdpView {
public:
    FreeRdpView(FreeRdpPlace const& place, std::shared_ptr<FreeRdpSession> session, RdpRect rect);
    // Destroys the widget.
    ~FreeRdpView();
    FreeRdpView(FreeRdpView const&) = delete;
    FreeRdpView& operator=(FreeRdpView const&) = delete;

    GtkWidget* widget() const { return m_widget; }

    void place(RdpRect rect);
    void show(bool visible);
    void raise();
    void focus();
    RdpRect client_rect() const;
    void set_cutouts(std::vector<RdpRect> const& holes);

private:
    cairo_region_t* shape_region() const;
    void apply_shape();
    void apply_visibility();

    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
    static void on_realize(GtkWidget*, gpointer data);

    FreeRdpPlace m_place;
    std::shared_ptr<FreeRdpSession> m_session;
    GtkWidget* m_widget = nullptr;
    RdpRect m_rect;
    std::vector<RdpRect> m_holes;
    bool m_wanted = false;
};

// Redraws what the worker copied since the last draw, in the widget's logical pixels. UI thread.
void queue_frame_draw(FreeRdpSession& session);
