// Types on GNOME's compositor (mutter) of the session bus through its remote-desktop interface, so the
// compositor takes the keys as from a real keyboard, before any window. Prints "ready" once its
// session runs, then reads lines from standard input: "press KEYSYM", "release KEYSYM" or "type TEXT"
// (letters), and prints "ok" once the compositor has taken each, or "unknown KEYSYM" or "failed
// TEXT". Ends when its input closes.
#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr char const* service = "org.gnome.Mutter.RemoteDesktop";
constexpr char const* session_interface = "org.gnome.Mutter.RemoteDesktop.Session";

// Calls a method; the error's text, empty on success.
std::string call(GDBusConnection* bus, char const* path, char const* interface, char const* method,
    GVariant* arguments, GVariant** reply = nullptr)
{
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, service, path, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!result) {
        std::string text = error->message;
        g_error_free(error);
        return text;
    }
    if (reply)
        *reply = result;
    else
        g_variant_unref(result);
    return {};
}

} // namespace

int main()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::printf("failed %s\n", error->message);
        return 1;
    }
    GVariant* created = nullptr;
    std::string failure
        = call(bus, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", nullptr, &created);
    if (!failure.empty()) {
        std::printf("failed %s\n", failure.c_str());
        return 1;
    }
    gchar* session = nullptr;
    g_variant_get(created, "(o)", &session);
    failure = call(bus, session, session_interface, "Start", nullptr);
    if (!failure.empty()) {
        std::printf("failed %s\n", failure.c_str());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    auto send = [&](xkb_keysym_t keysym, bool down) {
        return call(bus, session, session_interface, "NotifyKeyboardKeysym",
            g_variant_new("(ub)", static_cast<guint32>(keysym), down ? TRUE : FALSE));
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string result;
        if (line.starts_with("type ")) {
            for (char c : line.substr(5)) {
                xkb_keysym_t const keysym = xkb_utf32_to_keysym(static_cast<unsigned char>(c));
                result = send(keysym, true);
                if (result.empty())
                    result = send(keysym, false);
                if (!result.empty())
                    break;
            }
        } else {
            bool const down = line.starts_with("press ");
            if (!down && !line.starts_with("release ")) {
                std::printf("unknown %s\n", line.c_str());
                std::fflush(stdout);
                continue;
            }
            std::string const name = line.substr(down ? 6 : 8);
            xkb_keysym_t const keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
            if (keysym == XKB_KEY_NoSymbol) {
                std::printf("unknown %s\n", name.c_str());
                std::fflush(stdout);
                continue;
            }
            result = send(keysym, down);
        }
        if (result.empty())
            std::puts("ok");
        else
            std::printf("failed %s\n", result.c_str());
        std::fflush(stdout);
    }
    call(bus, session, session_interface, "Stop", nullptr);
    g_free(session);
    g_variant_unref(created);
    g_object_unref(bus);
    return 0;
}
