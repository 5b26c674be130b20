#include "shell/bridge/file_drop.h"

#include "commands/host.h"
#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

// Only drags that carry files concern the page's file-drop listeners.
bool carries_files(GdkDragContext* context)
{
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list)
            return true;
    }
    return false;
}

std::vector<std::string> local_paths(GtkSelectionData* selection)
{
    std::vector<std::string> paths;
    std::unique_ptr<gchar*, Freer<g_strfreev>> uris(gtk_selection_data_get_uris(selection));
    if (!uris)
        return paths;
    for (gchar** uri = uris.get(); *uri; ++uri) {
        if (GChars path { g_filename_from_uri(*uri, nullptr, nullptr) })
            paths.emplace_back(path.get());
    }
    return paths;
}

} // namespace

void FileDrop::attach(WebKitWebView* view)
{
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
}

void FileDrop::report(std::string_view type, std::vector<std::string> const& paths, int x, int y)
{
    nlohmann::json payload
        = { { "type", type }, { "paths", paths }, { "position", { { "x", x }, { "y", y } } } };
    m_host.broadcast(
        "shell://file-drop", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

gboolean FileDrop::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self)
{
    guard_callback([&] {
        if (carries_files(context))
            static_cast<FileDrop*>(self)->report("over", {}, x, y);
    });
    return FALSE;
}

void FileDrop::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self)
{
    guard_callback([&] {
        if (carries_files(context))
            static_cast<FileDrop*>(self)->report("leave", {}, 0, 0);
    });
}

gboolean FileDrop::on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self)
{
    static_cast<FileDrop*>(self)->m_dropping = true;
    return FALSE;
}

void FileDrop::on_drag_data(
    GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint, guint, gpointer self)
{
    auto* drop = static_cast<FileDrop*>(self);
    if (!drop->m_dropping)
        return;
    drop->m_dropping = false;
    guard_callback([&] {
        auto paths = local_paths(selection);
        if (!paths.empty())
            drop->report("drop", paths, x, y);
    });
}
