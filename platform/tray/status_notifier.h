#pragma once

#include "error/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

struct TrayMenuEntry {
    enum class Kind { Item, Check, Separator };
    Kind kind;
    std::string id;
    std::string label;
    bool checked = false;
};

// ARGB32 pixels in network byte order, as the tray protocol carries them.
struct TrayIconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};

struct TrayIconSpec {
    std::string id;
    std::string tooltip;
    TrayIconImage icon;
    std::vector<TrayMenuEntry> menu;
    // A left click (the host's activation).
    std::function<void()> on_activate;
    // The id of the chosen menu entry.
    std::function<void(std::string_view)> on_menu;
};

// A StatusNotifierItem with its menu (com.canonical.dbusmenu) on the session bus. It registers with the
// tray host whenever one appears; without a host (or without a session bus) it simply stays unseen.
// UI thread: the handlers run on the thread-default main context of its creator.
class StatusNotifier {
public:
    // bus: the connection to export on; nullptr takes the session bus.
    static Result<std::unique_ptr<StatusNotifier>> create(TrayIconSpec spec, GDBusConnection* bus = nullptr);

    StatusNotifier(StatusNotifier const&) = delete;
    StatusNotifier& operator=(StatusNotifier const&) = delete;
    // Removes the icon from the tray.
    ~StatusNotifier();

    void set_checked(std::string_view id, bool checked);

    struct State;

private:
    explicit StatusNotifier(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
