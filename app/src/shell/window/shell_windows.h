#pragma once

#include "gobject/gobject_ptr.h"
#include "shell/config/app_config.h"

#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The program's top-level windows by label. UI thread. Each window holds an overlay whose base child is
// its own web view; child views laid over it do not change how the window is found.
class ShellWindows {
public:
    explicit ShellWindows(std::function<void()> on_last_closed);
    ShellWindows(ShellWindows const&) = delete;
    ShellWindows& operator=(ShellWindows const&) = delete;

    // The program's icon, for the windows made after it and, as the default icon, for every other
    // window of the process (its dialogs); PNG bytes. Images that do not decode leave GTK's own.
    void set_icon(std::vector<std::uint8_t> const& png);

    // Creates the window around its web view; when its WindowSpec asks for it, shown as soon as the
    // view's page has loaded.
    GtkWindow* create(WindowSpec const& spec, GtkWidget* web_view);

    GtkWindow* find(std::string_view label) const;
    GtkOverlay* overlay(std::string_view label) const;

    // Each request is skipped when the window is gone.
    void show_and_focus(std::string_view label) const;
    void close(std::string_view label) const;

private:
    static void on_destroy(GtkWidget* widget, gpointer self);

    std::function<void()> m_on_last_closed;
    GObjectPtr<GdkPixbuf> m_icon;
    std::map<std::string, GtkWindow*, std::less<>> m_windows;
};
