// The reference: a bare web view in a web context of its own with a fresh profile folder loads one
// address; prints the milliseconds from the start of the load to its end.
#include <chrono>
#include <cstdio>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::chrono::steady_clock::time_point started;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto const elapsed
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    std::printf("%.1f\n", elapsed.count());
    std::fflush(stdout);
    gtk_main_quit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: web_open_reference <profile folder> <address>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_widget_show(window);

    started = std::chrono::steady_clock::now();
    WebKitWebsiteDataManager* manager
        = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
            argv[1], "base-cache-directory", argv[1], nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
    gtk_main();
    return 0;
}
