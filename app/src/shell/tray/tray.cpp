/*
 * Puts an icon with a menu in the desktop's tray and turns its events into actions on the windows,
 * the autostart entry and the event loop. Creation decodes the PNG into the tray's pixel format,
 * builds the menu and hands both to the notifier, whose callbacks lead back to the windows or the
 * tray object. A click on the icon and the menu's open entry end in the same function.
 */
#include "shell/tray/tray.h"

#include "gobject/gobject_ptr.h"

#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

// The tray protocol carries ARGB32 in network byte order.
std::optional<TrayIconImage> icon_image(std::vector<std::uint8_t> const& png)
{
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    // The close stands left of the && so that it runs even after a failed write; a failure of
    // either step leaves no image.
    loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded;
    // The loader owns the pixbuf it hands out.
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!pixbuf)
        return std::nullopt;
    // Gives four bytes per pixel whether or not the PNG had an alpha channel, which the x * 4 step
    // below relies on.
    GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    if (!rgba)
        return std::nullopt;
    TrayIconImage image { gdk_pixbuf_get_width(rgba.get()), gdk_pixbuf_get_height(rgba.get()), {} };
    int stride = gdk_pixbuf_get_rowstride(rgba.get());
    guchar const* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.argb.reserve(static_cast<std::size_t>(image.width * image.height * 4));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Rows start stride bytes apart, which may be more than width * 4. The RGBA bytes 10,
            // 20, 30, 255 are stored as 255, 10, 20, 30.
            guchar const* pixel = pixels + y * stride + x * 4;
            image.argb.insert(image.argb.end(), { pixel[3], pixel[0], pixel[1], pixel[2] });
        }
    }
    return image;
}

} // namespace

void show_main_window(ShellWindows& windows)
{
    windows.show_and_focus(main_window_spec.label);
}

AppTray::AppTray(Autostart autostart, ShellWindows& windows, std::function<void()> quit)
    : m_autostart(std::move(autostart))
    , m_windows(windows)
    , m_quit(std::move(quit))
{
}

Result<std::unique_ptr<AppTray>> AppTray::create(std::vector<std::uint8_t> const& icon_png,
    Autostart autostart, ShellWindows& windows, std::function<void()> quit)
{
    // Asked before autostart is moved into the object; a failed query shows as an unticked entry.
    bool enabled = autostart.is_enabled().value_or(false);
    std::unique_ptr<AppTray> tray(new AppTray(std::move(autostart), windows, std::move(quit)));

    std::optional<TrayIconImage> icon = icon_png.empty() ? std::nullopt : icon_image(icon_png);
    // An empty or undecodable PNG ends the process here, so the caller gets no error value for it.
    if (!icon) {
        std::fprintf(stderr, "App-Icon fehlt\n");
        std::exit(1);
    }

    // The callbacks hold raw pointers. The tray object lives on the heap and owns the notifier, so
    // its address stays valid when the unique_ptr is handed to the caller.
    TrayIconSpec spec {
        .id = "app",
        .tooltip = std::string(product_name),
        .icon = std::move(*icon),
        .menu = {
            { TrayMenuEntry::Kind::Item, "open", std::string(product_name) + " öffnen" },
            { TrayMenuEntry::Kind::Separator, {}, {} },
            { TrayMenuEntry::Kind::Check, "autostart", "Beim Anmelden starten", enabled },
            { TrayMenuEntry::Kind::Separator, {}, {} },
            { TrayMenuEntry::Kind::Item, "quit", "Beenden" },
        },
        .on_activate = [windows = &tray->m_windows] { show_main_window(*windows); },
        .on_menu = [self = tray.get()](std::string_view id) { self->on_menu(id); },
    };
    tray->m_icon = TRY(StatusNotifier::create(std::move(spec)));
    return tray;
}

void AppTray::on_menu(std::string_view id)
{
    if (id == "open") {
        show_main_window(m_windows);
        return;
    }
    if (id == "autostart") {
        // The action follows the entry as it is now, and the mark shows it as it is afterwards, also
        // when switching failed.
        if (m_autostart.is_enabled().value_or(false))
            (void)m_autostart.disable();
        else
            (void)m_autostart.enable();
        m_icon->set_checked("autostart", m_autostart.is_enabled().value_or(false));
        return;
    }
    if (id == "quit")
        m_quit();
}
