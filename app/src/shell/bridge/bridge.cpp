#include "shell/bridge/bridge.h"

#include "commands/dispatcher.h"
#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"
#include "secure/secret_string.h"
#include "shell/bridge/app_page.h"
#include "shell/bridge/asset_request.h"
#include "shell/bridge/channel_stream.h"
#include "shell/bridge/page_request.h"
#include "shell/bridge/pipe_channel.h"

#include <charconv>
#include <fmt/format.h>
#include <sodium.h>

extern std::string_view const ipc_bridge_js;

namespace {

constexpr std::string_view key_placeholder = "__VANTOREL_IPC_KEY__";
constexpr std::string_view channel_prefix = "app://localhost/__channel/";
constexpr std::string_view shell_command_prefix = "plugin:";

std::string json_text(nlohmann::json const& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class MainWindow final : public HostWindow {
public:
    MainWindow(std::string label, GtkWidget* widget)
        : m_label(std::move(label))
        , m_widget(widget)
    {
    }

    std::string const& label() const override { return m_label; }
    Result<double> scale_factor() const override { return gtk_widget_get_scale_factor(m_widget); }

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
    self->m_delivery.page_load_started();
    self->m_channels.clear();
}

void Bridge::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    GChars text(jsc_value_to_string(value));
    std::string_view view(text.get());
    // A message that makes a library throw is dropped; the page's call stays unanswered.
    guard_callback([&] { static_cast<Bridge*>(data)->handle_message(view); });
    // The text may carry a typed password.
    sodium_memzero(text.get(), view.size());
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
            ? fmt::format(R"({{"id":{},"ok":true,"value":{}}})", id, answer.json_text())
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

Result<std::unique_ptr<ChannelWriter>> Bridge::open_channel(std::string_view view_label, std::uint32_t id)
{
    if (view_label != main_window_spec.label)
        return std::unexpected(CoreError::invalid("channel of an unknown view"));
    int fd = TRY(m_channels.take_writer(id));
    return std::make_unique<PipeChannelWriter>(fd);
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
            std::string_view uri = webkit_uri_scheme_request_get_uri(request);
            if (uri.starts_with(channel_prefix)) {
                std::string_view rest = uri.substr(channel_prefix.size());
                serve_channel(request, rest.substr(0, rest.find_first_of("?#")));
                return true;
            }
            answer_with_asset(request, m_context.assets);
            return true;
        },
        false);
    // Every request is finished, or the page waits for it for ever.
    if (!answered)
        answer_with_error(request, "request failed");
}

void Bridge::serve_channel(WebKitURISchemeRequest* request, std::string_view id_text)
{
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    Result<int> fd = std::unexpected(CoreError::invalid("channel"));
    // Only the bridged page may read channels.
    if (error == std::errc() && end == id_text.data() + id_text.size()
        && webkit_uri_scheme_request_get_web_view(request) == m_main_view && view_shows_app_page(m_main_view))
        fd = m_channels.take_reader(id);
    if (!fd) {
        answer_with_error(request, "no such channel");
        return;
    }
    GObjectPtr<GInputStream> stream(channel_stream_new(*fd));
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), -1));
    webkit_uri_scheme_response_set_content_type(answer.get(), "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}
