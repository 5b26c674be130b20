#include "shell/bridge/bridge.h"

#include "commands/dispatcher.h"
#include "commands/json_text.h"
#include "handle/freer.h"
#include "opener/opener.h"
#include "secure/secret_string.h"
#include "shell/assets/serve_asset.h"
#include "shell/bridge/channel_stream.h"
#include "shell/bridge/pipe_channel.h"

#include <charconv>
#include <fmt/format.h>
#include <sodium.h>

extern std::string_view const ipc_bridge_js;

namespace {

constexpr std::string_view key_placeholder = "__VANTOREL_IPC_KEY__";
constexpr std::string_view channel_prefix = "app://localhost/__channel/";

using GChars = std::unique_ptr<char, Freer<g_free>>;

std::string json_text(nlohmann::json const& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CommandReply failure(std::string text)
{
    return CommandReply::failure(nlohmann::json(std::move(text)));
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
    // Files dropped from the file manager are reported to the page with their paths; the page's own
    // drag and drop handling goes on as before.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
}

void Bridge::emit_file_drop(std::string_view type, std::vector<std::string> const& paths, int x, int y)
{
    nlohmann::json payload
        = { { "type", type }, { "paths", paths }, { "position", { { "x", x }, { "y", y } } } };
    broadcast("shell://file-drop", json_text(payload));
}

// Only drags that carry files concern the page's file-drop listeners.
static bool carries_files(GdkDragContext* context)
{
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list)
            return true;
    }
    return false;
}

gboolean Bridge::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer data)
{
    if (carries_files(context))
        static_cast<Bridge*>(data)->emit_file_drop("over", {}, x, y);
    return FALSE;
}

void Bridge::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data)
{
    if (carries_files(context))
        static_cast<Bridge*>(data)->emit_file_drop("leave", {}, 0, 0);
}

gboolean Bridge::on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data)
{
    static_cast<Bridge*>(data)->m_dropping = true;
    return FALSE;
}

void Bridge::on_drag_data(
    GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint, guint, gpointer data)
{
    auto* self = static_cast<Bridge*>(data);
    if (!self->m_dropping)
        return;
    self->m_dropping = false;
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = uris; *uri; ++uri) {
            if (GChars path { g_filename_from_uri(*uri, nullptr, nullptr) })
                paths.emplace_back(path.get());
        }
        g_strfreev(uris);
    }
    if (!paths.empty())
        self->emit_file_drop("drop", paths, x, y);
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_STARTED)
        return;
    auto* self = static_cast<Bridge*>(data);
    {
        std::lock_guard lock(self->m_mutex);
        ++self->m_generation;
    }
    self->m_channels.clear();
}

bool Bridge::from_app_origin() const
{
    char const* uri = m_main_view ? webkit_web_view_get_uri(m_main_view) : nullptr;
    return uri && std::string_view(uri).starts_with(std::string(app_origin) + "/");
}

void Bridge::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* self = static_cast<Bridge*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    GChars text(jsc_value_to_string(value));
    std::string_view view(text.get());
    self->handle_message(view);
    // The text may carry a typed password.
    sodium_memzero(text.get(), view.size());
}

void Bridge::handle_message(std::string_view text)
{
    if (!from_app_origin())
        return;
    auto parsed = parse_json_text(text);
    if (!parsed || !parsed->value.is_object())
        return;
    auto& message = parsed->value;
    auto key = message.find("key");
    auto id = message.find("id");
    auto cmd = message.find("cmd");
    bool keyed = key != message.end() && key->is_string()
        && key->get_ref<std::string const&>().size() == m_key.size()
        && sodium_memcmp(key->get_ref<std::string const&>().data(), m_key.data(), m_key.size()) == 0;
    if (!keyed || id == message.end() || !id->is_number_unsigned() || cmd == message.end()
        || !cmd->is_string()) {
        wipe_json_strings(message);
        return;
    }
    std::uint64_t call_id = id->get<std::uint64_t>();
    std::string name = cmd->get<std::string>();

    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }

    CommandPayload payload;
    std::vector<DuplicateKey> duplicates;
    if (auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_string()) {
        gsize length = 0;
        guchar* decoded = g_base64_decode(bytes->get_ref<std::string const&>().c_str(), &length);
        payload = CommandBytes(decoded, decoded + length);
        sodium_memzero(decoded, length);
        g_free(decoded);
    } else {
        auto args = parsed->take_member("args");
        payload = std::move(args.value);
        duplicates = std::move(args.duplicates);
    }
    wipe_json_strings(message);

    if (name.starts_with("plugin:")) {
        handle_shell_command(name,
            std::holds_alternative<nlohmann::json>(payload) ? std::get<nlohmann::json>(payload)
                                                            : nlohmann::json(),
            call_id);
        return;
    }
    if (!m_app) {
        reply(generation, call_id, failure("Die Anwendung wird noch gestartet."));
        return;
    }
    Responder responder(
        [this, generation, call_id](CommandReply answer) { reply(generation, call_id, answer); });
    dispatch_command(*m_app,
        CommandCall(
            std::move(name), std::move(payload), "main", std::move(responder), std::move(duplicates)));
}

void Bridge::handle_shell_command(std::string const& name, nlohmann::json const& args, std::uint64_t id)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }
    auto text_arg = [&](char const* key) -> std::optional<std::string> {
        auto found = args.is_object() ? args.find(key) : args.end();
        if (!args.is_object() || found == args.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    auto done = [&](Result<void> const& result) {
        reply(generation, id,
            result ? CommandReply::success("null") : failure(core_error_text(result.error())));
    };

    if (name.starts_with("plugin:opener|")) {
        // The desktop's default handler opens everything; a program to open with is never run.
        if (args.is_object() && args.contains("with") && !args["with"].is_null()) {
            reply(generation, id, failure("Ein bestimmtes Programm zum Öffnen wird nicht unterstützt."));
            return;
        }
        std::string_view action = std::string_view(name).substr(std::string_view("plugin:opener|").size());
        auto target = text_arg(action == "open_url" ? "url" : "path");
        if (!target) {
            reply(generation, id,
                failure(fmt::format(
                    "Command {} missing required key {}", name, action == "open_url" ? "url" : "path")));
            return;
        }
        if (action == "open_url")
            return done(opener_open_url(*target));
        if (action == "open_path")
            return done(opener_open_path(*target));
        if (action == "reveal_item_in_dir")
            return done(opener_reveal_item(*target));
    }
    if (name == "plugin:event|emit") {
        auto event = text_arg("event");
        if (!event) {
            reply(generation, id, failure(fmt::format("Command {} missing required key event", name)));
            return;
        }
        broadcast(*event, json_text(args.value("payload", nlohmann::json())));
        return done({});
    }

    GtkWindow* window = m_windows.find("main");
    if (name.starts_with("plugin:window|") && window) {
        std::string_view action = std::string_view(name).substr(std::string_view("plugin:window|").size());
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState {};
        if (action == "close") {
            gtk_window_close(window);
            return done({});
        }
        if (action == "minimize") {
            gtk_window_iconify(window);
            return done({});
        }
        if (action == "toggle_maximize") {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
            return done({});
        }
        if (action == "is_maximized")
            return reply(
                generation, id, CommandReply::success(gtk_window_is_maximized(window) ? "true" : "false"));
        if (action == "is_fullscreen")
            return reply(generation, id,
                CommandReply::success((state & GDK_WINDOW_STATE_FULLSCREEN) ? "true" : "false"));
        if (action == "set_fullscreen") {
            bool on = args.is_object() && args.value("value", false);
            if (on)
                gtk_window_fullscreen(window);
            else
                gtk_window_unfullscreen(window);
            return done({});
        }
        if (action == "start_dragging") {
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            int x = 0, y = 0;
            if (pointer)
                gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
            return done({});
        }
    }
    reply(generation, id, failure(fmt::format("Command {} not found", name)));
}

void Bridge::reply(std::uint64_t generation, std::uint64_t id, CommandReply const& answer)
{
    std::string item = answer.ok()
        ? fmt::format(R"({{"id":{},"ok":true,"value":{}}})", id, answer.json_text())
        : fmt::format(R"({{"id":{},"ok":false,"error":{}}})", id, json_text(answer.error()));
    enqueue(generation, std::move(item));
}

void Bridge::broadcast(std::string_view event, std::string_view payload_json)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }
    enqueue(generation,
        fmt::format(R"({{"event":{},"payload":{}}})", json_text(nlohmann::json(event)), payload_json));
}

void Bridge::enqueue(std::uint64_t generation, std::string item)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back({ generation, std::move(item) });
    if (m_flush_scheduled)
        return;
    m_flush_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, this, nullptr);
}

gboolean Bridge::on_flush(gpointer data)
{
    auto* self = static_cast<Bridge*>(data);
    std::vector<Item> queue;
    std::uint64_t generation;
    {
        std::lock_guard lock(self->m_mutex);
        queue.swap(self->m_queue);
        self->m_flush_scheduled = false;
        generation = self->m_generation;
    }
    std::string script = "window.__VANTOREL_IPC__&&window.__VANTOREL_IPC__.__deliver([";
    bool first = true;
    for (auto& item : queue) {
        if (item.generation == generation) {
            if (!first)
                script += ',';
            script += item.json;
            first = false;
        }
        wipe_string(item.json);
    }
    script += "])";
    if (!first && self->m_main_view && self->from_app_origin())
        webkit_web_view_evaluate_javascript(
            self->m_main_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    wipe_string(script);
    return G_SOURCE_REMOVE;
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
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (uri.starts_with(channel_prefix)) {
        std::string_view rest = uri.substr(channel_prefix.size());
        serve_channel(request, rest.substr(0, rest.find_first_of("?#")));
        return;
    }

    AssetResponse response = serve_asset(m_context.assets, content_security_policy, uri, app_origin);
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer
        = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
}

void Bridge::serve_channel(WebKitURISchemeRequest* request, std::string_view id_text)
{
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    Result<int> fd = std::unexpected(CoreError::invalid("channel"));
    // Only the bridged page may read channels.
    if (error == std::errc() && end == id_text.data() + id_text.size()
        && webkit_uri_scheme_request_get_web_view(request) == m_main_view && from_app_origin())
        fd = m_channels.take_reader(id);
    if (!fd) {
        GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such channel");
        webkit_uri_scheme_request_finish_error(request, failure);
        g_error_free(failure);
        return;
    }
    GInputStream* stream = channel_stream_new(*fd);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, -1);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_content_type(answer, "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
}
