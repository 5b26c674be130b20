#include "shell/window/shell_windows.h"

#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"
#include "shell/window/overlay_children.h"
#include "shell/window/resize_edges.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

namespace {

// A window that is to be seen from the start is shown once its page has loaded: mapped before, it
// is an empty rectangle (black on a compositing desktop) while the web process starts and the page
// loads, and then flickers through the page's first frames.
void show_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer window)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(show_when_loaded), window);
    gtk_widget_show(GTK_WIDGET(window));
}

// A web view given Ctrl+Tab runs GTK's text-view binding for it, which walks the window's focus on to
// its next child: from the page to a shown session view, or round to the view it came from. Here the
// page's own shortcut switches tabs and the view of the shown session takes the keyboard, so keys
// never walk the window's focus.
void keep_focus_in_place(GtkWidget* window, GtkDirectionType, gpointer)
{
    g_signal_stop_emission_by_name(window, "move-focus");
}

} // namespace

ShellWindows::ShellWindows(std::function<void()> on_last_closed)
    : m_on_last_closed(std::move(on_last_closed))
{
}

void ShellWindows::set_icon(std::vector<std::uint8_t> const& png)
{
    if (png.empty())
        return;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded;
    GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!icon)
        return;
    m_icon.reset(GDK_PIXBUF(g_object_ref(icon)));
    gtk_window_set_default_icon(icon);
}

GtkWindow* ShellWindows::create(WindowSpec const& spec, GtkWidget* web_view)
{
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    std::string label(spec.label);
    gtk_widget_set_name(widget, label.c_str());
    gtk_window_set_title(window, std::string(spec.title).c_str());
    if (m_icon)
        gtk_window_set_icon(window, m_icon.get());
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_focus_on_map(window, spec.focus_on_show);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, spec.skip_taskbar);
    gtk_window_set_default_size(window, spec.width, spec.height);
    gtk_window_set_resizable(window, spec.resizable);
    if (!spec.resizable)
        gtk_widget_set_size_request(widget, spec.width, spec.height);
    if (spec.min_size) {
        GdkGeometry hints {};
        hints.min_width = (*spec.min_size)[0];
        hints.min_height = (*spec.min_size)[1];
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(widget);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    if (spec.background) {
        auto const& colour = *spec.background;
        std::string css = fmt::format("#{} {{ background-color: rgba({}, {}, {}, {}); }}", label, colour.red,
            colour.green, colour.blue, colour.alpha / 255.0);
        GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
            GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), web_view);
    attach_overlay_layout(GTK_OVERLAY(overlay));
    // Without a system frame, the window's own edges resize it.
    if (spec.resizable && !spec.decorations)
        add_resize_edges(window, GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(widget), overlay);
    gtk_widget_show_all(overlay);

    m_windows.emplace(label, window);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(widget, "move-focus", G_CALLBACK(keep_focus_in_place), nullptr);
    if (spec.visible && WEBKIT_IS_WEB_VIEW(web_view))
        g_signal_connect(web_view, "load-changed", G_CALLBACK(show_when_loaded), window);
    else if (spec.visible)
        gtk_widget_show(widget);
    return window;
}

void ShellWindows::on_destroy(GtkWidget* widget, gpointer data)
{
    auto* self = static_cast<ShellWindows*>(data);
    std::erase_if(self->m_windows, [&](auto const& entry) { return GTK_WIDGET(entry.second) == widget; });
    if (self->m_windows.empty())
        guard_callback([&] { self->m_on_last_closed(); });
}

GtkWindow* ShellWindows::find(std::string_view label) const
{
    auto window = m_windows.find(label);
    return window == m_windows.end() ? nullptr : window->second;
}

GtkOverlay* ShellWindows::overlay(std::string_view label) const
{
    GtkWindow* window = find(label);
    return window ? GTK_OVERLAY(gtk_bin_get_child(GTK_BIN(window))) : nullptr;
}

void ShellWindows::show_and_focus(std::string_view label) const
{
    GtkWindow* window = find(label);
    if (!window)
        return;
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present_with_time(window, gtk_get_current_event_time());
}

void ShellWindows::close(std::string_view label) const
{
    if (GtkWindow* window = find(label))
        gtk_window_close(window);
}
