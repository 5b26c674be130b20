#pragma once

#include "commands/command_call.h"
#include "commands/host.h"
#include "shell/bridge/channel_rendezvous.h"
#include "shell/config/app_config.h"
#include "shell/window/shell_windows.h"

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

class App;

// The desktop side of the IPC bridge: the message handler of the main view, the batched delivery of
// replies and events into it, the app scheme with its byte channels, and the shell's own page commands
// (window operations, opener, emit).
// UI thread, except broadcast() and open_channel(), which any thread may call.
class Bridge final : public Host {
public:
    Bridge(std::string key, AppContext const& context, ShellWindows& windows);
    Bridge(Bridge const&) = delete;
    Bridge& operator=(Bridge const&) = delete;
    ~Bridge() override;

    // The page script with this process's key, for the main view's content manager.
    std::string page_script() const;

    // Installs the script and the message handler into the manager of the app's main view.
    void attach_main_view(WebKitWebView* view, WebKitUserContentManager* manager);
    // Answers a request of one of the program's own views to the app scheme.
    void serve(WebKitURISchemeRequest* request);
    // Commands reach the command layer once it exists; earlier messages are answered with a failure.
    void set_app(App* app) { m_app = app; }

    void broadcast(std::string_view event, std::string_view payload_json) override;
    Result<std::unique_ptr<ChannelWriter>> open_channel(
        std::string_view view_label, std::uint32_t id) override;
    std::shared_ptr<HostWindow> calling_window(std::string_view view_label) override;

private:
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_flush(gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
    static void on_drag_data(
        GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint, gpointer self);
    void emit_file_drop(std::string_view type, std::vector<std::string> const& paths, int x, int y);

    void handle_message(std::string_view text);
    void handle_shell_command(std::string const& name, nlohmann::json const& args, std::uint64_t id);
    void reply(std::uint64_t generation, std::uint64_t id, CommandReply const& reply);
    // Any thread: queues one item for the next delivery into the page.
    void enqueue(std::uint64_t generation, std::string item);
    void serve_channel(WebKitURISchemeRequest* request, std::string_view id_text);
    bool from_app_origin() const;

    std::string m_key;
    AppContext const& m_context;
    ShellWindows& m_windows;
    App* m_app = nullptr;
    WebKitWebView* m_main_view = nullptr;
    ChannelRendezvous m_channels;
    // Set between a drop and the data it delivers; WebKit also asks for the data while hovering.
    bool m_dropping = false;

    struct Item {
        std::uint64_t generation;
        std::string json;
    };
    // Guards the queue, the flush flag and the page generation, which counts main-frame loads so that
    // replies meant for a page that has gone are dropped.
    std::mutex m_mutex;
    std::vector<Item> m_queue;
    bool m_flush_scheduled = false;
    std::uint64_t m_generation = 0;
};
