#pragma once

#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

class Host;

// Reports files dragged over and dropped onto the main view to the page as "shell://file-drop"
// events with their paths; the page's own drag and drop handling goes on as before. UI thread.
class FileDrop {
public:
    explicit FileDrop(Host& host)
        : m_host(host)
    {
    }
    FileDrop(FileDrop const&) = delete;
    FileDrop& operator=(FileDrop const&) = delete;

    void attach(WebKitWebView* view);

private:
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
    static void on_drag_data(
        GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint, gpointer self);
    void report(std::string_view type, std::vector<std::string> const& paths, int x, int y);

    Host& m_host;
    // Set between a drop and the data it delivers; WebKit also asks for the data while hovering.
    bool m_dropping = false;
};
