#pragma once

#include "commands/command_call.h"
#include "commands/host.h"
#include "shell/bridge/file_drop.h"
#include "shell/bridge/page_delivery.h"
#include "shell/bridge/shell_commands.h"
#include "shell/config/app_config.h"
#include "shell/window/gl_acceleration.h"
#include "shell/window/shell_windows.h"

#include <filesystem>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

class App;
struct PageRequest;

// The desktop side of the IPC bridge: takes the main view's messages to the command layer or the
// shell's own commands, answers through the page delivery, serves the app scheme, and hands each byte
// channel's pipe to the web-process extension of the main view. UI thread, except broadcast() and
// open_channel(), which any thread may call.
class Bridge final : public Host {
public:
    Bridge(std::string key, AppContext const& context, ShellWindows& windows);
    Bridge(Bridge const&) = delete;
    Bridge& operator=(Bridge const&) = delete;
    ~Bridge() override;

    // The page script with this process's key, for the main view's content manager.
    std::string page_script() const;
    // What the page script tells the page about GL; without it the page is told nothing. Before
    // attach_main_view().
    void set_gl_acceleration(GlAcceleration acceleration) { m_gl = acceleration; }

    // Loads the channel extension from `folder` into the main view's web context, before its web
    // process starts; fails when the extension is not there.
    Result<void> load_channel_extension(WebKitWebContext* context, std::filesystem::path const& folder) const;
    // Installs the script and the message handler into the manager of the app's main view.
    void attach_main_view(WebKitWebView* view, WebKitUserContentManager* manager);
    // Answers a request of one of the program's own views to the app scheme.
    void serve(WebKitURISchemeRequest* request);
    // Commands reach the command layer once it exists; earlier messages are answered with a failure.
    void set_app(App* app) { m_app = app; }

    // Takes one message text of the main view's page (UI thread).
    void handle_message(std::string_view text);

    void broadcast(std::string_view event, std::string_view payload_json) override;
    Result<std::unique_ptr<ChannelWriter>> open_channel(
        std::string_view view_label, std::uint32_t id) override;
    std::shared_ptr<HostWindow> calling_window(std::string_view view_label) override;

private:
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    struct ChannelHandOver;
    static gboolean hand_over_channel(gpointer handover);

    void run_request(PageRequest request);
    Responder responder_for(std::uint64_t id);

    std::string m_key;
    AppContext const& m_context;
    ShellWindows& m_windows;
    App* m_app = nullptr;
    std::optional<GlAcceleration> m_gl;
    WebKitWebView* m_main_view = nullptr;
    ShellCommandTable m_shell_commands;
    ShellTarget m_shell_target;
    PageDelivery m_delivery;
    FileDrop m_file_drop;
};
