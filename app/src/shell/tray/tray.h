#pragma once

#include "autostart/autostart.h"
#include "shell/window/shell_windows.h"
#include "tray/status_notifier.h"

#include <functional>
#include <memory>

// The tray icon "app" with its menu: open the main window, switch the autostart entry, quit.
// UI thread.
class AppTray {
public:
    // icon_png: the configuration's default icon; quit ends the event loop with code 0.
    static Result<std::unique_ptr<AppTray>> create(std::vector<std::uint8_t> const& icon_png,
        Autostart autostart, ShellWindows& windows, std::function<void()> quit);

private:
    AppTray(Autostart autostart, ShellWindows& windows, std::function<void()> quit);
    void on_menu(std::string_view id);

    Autostart m_autostart;
    ShellWindows& m_windows;
    std::function<void()> m_quit;
    std::unique_ptr<StatusNotifier> m_icon;
};

// Brings the main window up: restored, shown and focused. Missing window: nothing.
void show_main_window(ShellWindows& windows);
