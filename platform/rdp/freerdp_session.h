#pragma once

#include "rdp/freerdp_clipboard.h"
#include "rdp/rdp_control.h"

#include <freerdp/freerdp.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct KeyInput {
    bool down;
    std::uint32_t scancode;
};
struct MouseInput {
    std::uint16_t flags;
    std::uint16_t x;
    std::uint16_t y;
};
struct LayoutInput {
    std::uint32_t width;
    std::uint32_t height;
};
// The keyboard came to the view: the server learns the lock keys' state.
struct FocusInInput {
    std::uint16_t lock_keys;
};
struct ClipboardInput {
    std::function<void(CliprdrClientContext&)> send;
};

// What the UI hands to the worker for the server.
using FreeRdpInputItem = std::variant<KeyInput, MouseInput, LayoutInput, FocusInInput, ClipboardInput>;

// Queues the work to the main loop, always: g_main_context_invoke would run it at once on the calling
// thread whenever no loop owns the context at that moment.
void post_to_ui(std::function<void()> work);

// The control's "Connected" value: 2 while a connection is being made or made again.
enum class FreeRdpState : std::int32_t { Idle = 0, Connected = 1, Connecting = 2 };

// One control's connection, shared by the UI thread and the worker; each field says who touches it.
struct FreeRdpSession : std::enable_shared_from_this<FreeRdpSession> {
    FreeRdpSession();
    ~FreeRdpSession();
    FreeRdpSession(FreeRdpSession const&) = delete;
    FreeRdpSession& operator=(FreeRdpSession const&) = delete;

    std::mutex mutex;
    RdpControl::EventHandler handler; // under mutex; copied when an event is posted
    freerdp* instance = nullptr; // under mutex: set and cleared by the worker, aborted by the UI
    std::atomic<bool> stop { false };
    // Set by the worker, and by the UI at Connect and Disconnect.
    std::atomic<FreeRdpState> state { FreeRdpState::Idle };
    std::string last_error_text; // under mutex
    // Under mutex: set by the worker from a certificate question on, unless the user accepted it; a
    // refused or withdrawn question ends the connect by itself while FreeRDP frees its TLS layer, so
    // the UI must not reach into the connection's sockets then.
    bool connect_ends_by_itself = false;

    std::mutex frame_mutex;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::uint32_t frame_stride = 0;
    std::vector<std::uint8_t> frame;
    cairo_region_t* dirty = cairo_region_create(); // under frame_mutex: copied, not yet drawn
    std::atomic<bool> draw_pending { false };

    std::mutex input_mutex;
    std::deque<FreeRdpInputItem> input;
    HANDLE wake = nullptr;

    // The question waiting for the user (UI thread only) and its answer (worker waits).
    GtkWidget* dialog = nullptr;
    std::shared_ptr<std::promise<bool>> answer;

    std::shared_ptr<RdpClipboard> clipboard; // set before the worker starts, when the clipboard is shared

    GtkWidget* widget = nullptr; // UI thread only
    // UI thread: from a "connected" event to the next "connecting" or the end, as the handler sees
    // them; and what the view does when that changes.
    bool connected_for_ui = false;
    std::function<void()> connection_changed;
    GtkWindow* window = nullptr;
    bool smart_sizing = true; // fixed at Connect
    std::int32_t hook_mode = 2;

    // Any thread: the event reaches the handler on the UI thread.
    void post_event(std::int32_t dispid, std::optional<std::int32_t> argument);
    // UI thread: the event reaches the handler now.
    void raise_event(std::int32_t dispid, std::optional<std::int32_t> argument);
    // Any thread: hands the item to the worker and wakes it. Keys, pointer and focus made while a
    // connection is being made (again) are dropped: they belong to a picture the server no longer has.
    void queue(FreeRdpInputItem item);
    // Any thread: forgets what is queued.
    void drop_input();
};
