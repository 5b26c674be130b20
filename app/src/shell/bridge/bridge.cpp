#include "shell/bridge/bridge.h"

#include "commands/dispatcher.h"
#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"
#include "handle/unique_fd.h"
#include "secure/secret_string.h"
#include "secure/thread_residue.h"
#include "shell/bridge/app_page.h"
#include "shell/bridge/asset_request.h"
#include "shell/bridge/page_request.h"
#include "shell/bridge/pipe_channel.h"
#include "shell/window/overlay_children.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gio/gunixfdlist.h>
#include <initializer_list>
#include <sodium.h>
#include <string>
#include <string_view>

extern std::string_view const ipc_bridge_js;

namespace {

constexpr std::string_view key_placeholder = "__VANTOREL_IPC_KEY__";
constexpr std::string_view gl_placeholder = "__VANTOREL_GL__";
// A larger pipe lets a session run ahead of the page by a screenful of output or part of a frame.
constexpr int channel_pipe_bytes = 1 << 20;
constexpr std::string_view shell_command_prefix = "plugin:";

std::string json_text(nlohmann::json const& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The pieces in one string allocated once at its full size: a reply may carry a revealed secret, and
// a string that grows leaves each buffer it outgrew in freed memory unwiped.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::size_t size = 0;
    for (auto piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (auto piece : pieces)
        text += piece;
    return text;
}

class MainWindow final : public HostWindow {
public:
    MainWindow(std::string label, GtkWidget* widget)
        : m_label(std::move(label))
        , m_widget(widget)
    {
    }

    std::string const& label() const override { return m_label; }
    Result<double> scale_factor() const override
    {
        return gtk_widget_get_scale_factor(m_widget) * overlay_page_scale(overlay());
    }
    GtkOverlay* overlay() const override { return GTK_OVERLAY(gtk_bin_get_child(GTK_BIN(m_widget))); }

private:
    std::string m_label;
    GtkWidget* m_widget;
};

} // namespace

Bridge::Bridge(std::string key, AppContext const& context, ShellWindows& windows)
    : m_key(std::move(key))
    , m_context(context)
    , m_windows(windows)
    , m_shell_commands(build_shell_command_table())
    , m_shell_target { windows, *this }
    , m_file_drop(*this)
{
}

Bridge::~Bridge()
{
    sodium_memzero(m_key.data(), m_key.size());
}

std::string Bridge::page_script() const
{
    std::string script(ipc_bridge_js);
    if (auto at = script.find(key_placeholder); at != std::string::npos)
        script.replace(at, key_placeholder.size(), m_key);
    if (auto at = script.find(gl_placeholder); m_gl && at != std::string::npos)
        script.replace(at, gl_placeholder.size(), gl_acceleration_name(*m_gl));
    return script;
}

void Bridge::attach_main_view(WebKitWebView* view, WebKitUserContentManager* manager)
{
    m_main_view = view;
    m_delivery.attach(view);
    std::string source = page_script();
    // Only the top frame of an app page gets the bridge; WebKit checks the allow list per load.
    char const* allow[] = { "app://localhost/*", nullptr };
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    sodium_memzero(source.data(), source.size());

    g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    m_file_drop.attach(view);
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_STARTED)
        return;
    auto* self = static_cast<Bridge*>(data);
    // The extension closes the old page's pipes itself.
    self->m_delivery.page_load_started();
}

void Bridge::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    GChars text(jsc_value_to_string(value));
    std::string_view view(text.get());
    // A message that throws before it becomes a call is dropped; the command rows answer whatever
    // throws in a command.
    guard_callback([&] { static_cast<Bridge*>(data)->handle_message(view); });
    // The text may carry a typed password.
    sodium_memzero(text.get(), view.size());
    scrub_thread_residue();
}

void Bridge::handle_message(std::string_view text)
{
    if (!view_shows_app_page(m_main_view))
        return;
    auto request = take_page_request(text, m_key);
    if (request)
        run_request(std::move(*request));
}

Responder Bridge::responder_for(std::uint64_t id)
{
    std::uint64_t load = m_delivery.current_load();
    return Responder([this, load, id](CommandReply answer) {
        std::string item = answer.ok()
            ? joined({ R"({"id":)", std::to_string(id), R"(,"ok":true,"value":)", answer.json_text(), "}" })
            : fmt::format(R"({{"id":{},"ok":false,"error":{}}})", id, json_text(answer.error()));
        m_delivery.enqueue(load, std::move(item));
    });
}

void Bridge::run_request(PageRequest request)
{
    CommandCall call(std::move(request.cmd), std::move(request.payload), std::string(main_window_spec.label),
        responder_for(request.id), std::move(request.duplicates));
    if (call.name.starts_with(shell_command_prefix)) {
        auto const* row = m_shell_commands.find(call.name);
        if (!row) {
            call.responder.respond(CommandReply::failure(fmt::format("Command {} not found", call.name)));
            return;
        }
        row->run(m_shell_target, call);
        return;
    }
    if (!m_app) {
        call.responder.respond(CommandReply::failure("Die Anwendung wird noch gestartet."));
        return;
    }
    dispatch_command(*m_app, std::move(call));
}

void Bridge::broadcast(std::string_view event, std::string_view payload_json)
{
    m_delivery.enqueue(m_delivery.current_load(),
        fmt::format(R"({{"event":{},"payload":{}}})", json_text(nlohmann::json(event)), payload_json));
}

// The read end of a channel on its way to the UI thread, for the page load that was current when the
// command took the channel.
struct Bridge::ChannelHandOver {
    Bridge* bridge;
    std::uint64_t load;
    std::uint32_t id;
    UniqueFd read_end;
};

Result<std::unique_ptr<ChannelWriter>> Bridge::open_channel(std::string_view view_label, std::uint32_t id)
{
    if (view_label != main_window_spec.label)
        return std::unexpected(CoreError::invalid("channel of an unknown view"));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    (void)::fcntl(write_end.get(), F_SETPIPE_SZ, channel_pipe_bytes);
    auto writer = std::make_unique<PipeChannelWriter>(std::move(write_end));
    // WebKit is only called on the UI thread; from there the read end goes to the page at once.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, hand_over_channel,
        new ChannelHandOver { this, m_delivery.current_load(), id, std::move(read_end) },
        [](gpointer data) { delete static_cast<ChannelHandOver*>(data); });
    return writer;
}

gboolean Bridge::hand_over_channel(gpointer data)
{
    auto& handover = *static_cast<ChannelHandOver*>(data);
    Bridge& self = *handover.bridge;
    // A page that has gone never gets it; its writer sees the pipe closed.
    if (handover.load != self.m_delivery.current_load() || !view_shows_app_page(self.m_main_view))
        return G_SOURCE_REMOVE;
    guard_callback([&] {
        int fd = handover.read_end.release();
        GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));
        WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
            channel_message_name, g_variant_new_uint32(handover.id), fds.get());
        webkit_web_view_send_message_to_page(self.m_main_view, message, nullptr, nullptr, nullptr);
    });
    return G_SOURCE_REMOVE;
}

std::shared_ptr<HostWindow> Bridge::calling_window(std::string_view view_label)
{
    GtkWindow* window = m_windows.find(view_label);
    if (!window || view_label != main_window_spec.label)
        return nullptr;
    return std::make_shared<MainWindow>(std::string(view_label), GTK_WIDGET(window));
}

void Bridge::serve(WebKitURISchemeRequest* request)
{
    bool const answered = guard_callback(
        [&] {
            answer_with_asset(request, m_context.assets);
            return true;
        },
        false);
    // Every request is finished, or the page waits for it for ever.
    if (!answered)
        answer_with_error(request, "request failed");
}

Result<void> Bridge::load_channel_extension(
    WebKitWebContext* context, std::filesystem::path const& folder) const
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / web_extension_module, error))
        return std::unexpected(CoreError::io(
            fmt::format("the web extension {} is missing", (folder / web_extension_module).string())));
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_string(m_key.c_str()));
    return {};
}
