/*
 * Follows GTK's drag signals on the web view and turns them into "over", "leave" and "drop" events
 * for the page. The drop's position and the dragged paths arrive in separate signals, in either
 * order, so whichever handler runs first stores its half and the other sends the event. The stored
 * halves belong to the one drag held in m_drag; a drop or data from another drag is ignored.
 */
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
        // A URI that names no local file, such as an http one, converts to null and is left out,
        // so the list may be shorter than the selection or empty.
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
    // File names need not be valid UTF-8; with the replace handler a bad byte becomes a
    // replacement character, where the default handler would throw.
    m_host.broadcast(
        "shell://file-drop", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

gboolean FileDrop::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self)
{
    guard_callback([&] {
        auto& drop = *static_cast<FileDrop*>(self);
        // A new context means a new drag, so halves left from the last one are dropped. The
        // reference held here keeps the old context alive, so a new one can't have the same
        // address and pass for it.
        if (drop.m_drag.get() != context) {
            drop.m_drag.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
            drop.m_paths.clear();
            drop.m_drop_at.reset();
        }
        if (carries_files(context))
            drop.report("over", {}, x, y);
    });
    // FALSE leaves the signal to the view's own handling.
    return FALSE;
}

void FileDrop::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self)
{
    guard_callback([&] {
        // GTK also sends this signal just before a drop, so the stored paths must not be cleared
        // here.
        if (carries_files(context))
            static_cast<FileDrop*>(self)->report("leave", {}, 0, 0);
    });
}

gboolean FileDrop::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self)
{
    guard_callback([&] {
        auto& drop = *static_cast<FileDrop*>(self);
        if (drop.m_drag.get() != context)
            return;
        // No paths yet: the position is kept and on_drag_data sends the event when they come.
        if (drop.m_paths.empty()) {
            drop.m_drop_at = std::pair { x, y };
            return;
        }
        drop.report("drop", drop.m_paths, x, y);
        // Forgetting the drag makes data that still arrives for it fail the context check, so one
        // drop is reported once.
        drop.m_drag.reset();
        drop.m_paths.clear();
    });
    return FALSE;
}

void FileDrop::on_drag_data(
    GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint, gpointer self)
{
    guard_callback([&] {
        auto& drop = *static_cast<FileDrop*>(self);
        if (drop.m_drag.get() != context)
            return;
        auto paths = local_paths(selection);
        if (paths.empty())
            return;
        // Data that comes while the drag still hovers is only stored; on_drag_drop sends it.
        if (!drop.m_drop_at) {
            drop.m_paths = std::move(paths);
            return;
        }
        drop.report("drop", paths, drop.m_drop_at->first, drop.m_drop_at->second);
        drop.m_drag.reset();
        drop.m_drop_at.reset();
    });
}
