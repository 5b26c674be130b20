#pragma once

#include "gobject/gobject_ptr.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // WebKit asks for a drag's data once, when it first hovers, and not again at the drop: the paths
    // are kept for the drop of the same drag, which may also come before them.
    GObjectPtr<GdkDragContext> m_drag;
    std::vector<std::string> m_paths;
    std::optional<std::pair<int, int>> m_drop_at;
};
