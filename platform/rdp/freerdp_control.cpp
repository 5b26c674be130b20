#include "rdp/freerdp_control.h"

#include "rdp/freerdp_clipboard.h"

#include <freerdp/client/channels.h>
#include <freerdp/client/cliprdr.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/client/disp.h>
#include <freerdp/error.h>
#include <freerdp/event.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/locale/keyboard.h>
#include <freerdp/session.h>
#include <freerdp/settings.h>
#include <winpr/synch.h>
#include <winpr/wlog.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fmt/format.h>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The members each settings object knows; a put of another name fails as an automation call would.
std::set<std::string, std::less<>> const top_members { "Server", "UserName", "Domain", "DesktopWidth",
    "DesktopHeight", "ColorDepth" };
std::set<std::string, std::less<>> const advanced_members { "RDPPort", "ClearTextPassword",
    "EnableCredSspSupport", "SmartSizing", "RedirectClipboard", "RedirectDrives", "RedirectPrinters",
    "ConnectToAdministerServer", "AudioRedirectionMode", "EnableAutoReconnect", "MaxReconnectAttempts",
    "AuthenticationLevel", "ContainerHandledFullScreen", "GrabFocusOnConnect", "DisplayConnectionBar",
    "allowBackgroundInput" };
std::set<std::string, std::less<>> const secured_members { "KeyboardHookMode" };
std::set<std::string, std::less<>> const transport_members { "GatewayHostname", "GatewayUsageMethod",
    "GatewayProfileUsageMethod", "GatewayCredSharing" };
std::set<std::string, std::less<>> const prompt_members { "PromptForCredentials",
    "ShowRedirectionWarningDialog", "WarnAboutPrinterRedirection", "AllowCredentialSaving",
    "AllowPromptingForCredentials" };

RdpError unknown(std::string_view name)
{
    return { rdp_error::unknown_name, fmt::format("Unbekannter Name: {}", name) };
}

// Property values of one object, as put.
class PropertyBag final : public RdpObject {
public:
    explicit PropertyBag(std::set<std::string, std::less<>> const& members)
        : m_members(members)
    {
    }

    RdpResult<RdpValue> get(std::string_view name) override
    {
        auto found = m_values.find(name);
        if (found == m_values.end())
            return std::unexpected(unknown(name));
        if (auto const* secret = std::get_if<SecretString>(&found->second))
            return RdpValue(SecretString(secret->view()));
        return std::visit(
            [](auto const& v) -> RdpValue {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, SecretString>)
                    return SecretString(v.view());
                else
                    return v;
            },
            found->second);
    }
    RdpResult<void> put(std::string_view name, RdpValue value) override
    {
        if (!m_members.contains(name))
            return std::unexpected(unknown(name));
        m_values.insert_or_assign(std::string(name), std::move(value));
        return {};
    }
    RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue>) override
    {
        return std::unexpected(unknown(name));
    }

    std::optional<std::int32_t> number(std::string_view name) const
    {
        auto found = m_values.find(name);
        return found == m_values.end() ? std::nullopt : rdp_value_to_int32(found->second);
    }
    bool flag(std::string_view name, bool fallback) const
    {
        auto found = m_values.find(name);
        if (found == m_values.end())
            return fallback;
        if (auto const* value = std::get_if<bool>(&found->second))
            return *value;
        return rdp_value_to_int32(found->second).value_or(0) != 0;
    }
    std::optional<std::string> text(std::string_view name) const
    {
        auto found = m_values.find(name);
        return found == m_values.end() ? std::nullopt : rdp_value_to_text(found->second);
    }
    std::optional<SecretString> secret(std::string_view name) const
    {
        auto found = m_values.find(name);
        if (found == m_values.end())
            return std::nullopt;
        if (auto const* value = std::get_if<SecretString>(&found->second))
            return SecretString(value->view());
        if (auto const* value = std::get_if<std::string>(&found->second))
            return SecretString(*value);
        return std::nullopt;
    }

private:
    std::set<std::string, std::less<>> const& m_members;
    std::map<std::string, RdpValue, std::less<>> m_values;
};

// What the worker connects with, copied from the properties at "Connect".
struct Config {
    std::string server;
    std::uint32_t port = 3389;
    std::optional<std::string> user;
    std::optional<std::string> domain;
    std::optional<SecretString> password;
    std::uint32_t width = 1024;
    std::uint32_t height = 768;
    std::uint32_t color_depth = 32;
    bool nla = true;
    bool clipboard = true;
    bool drives = false;
    bool printers = false;
    bool audio = true;
    bool auto_reconnect = true;
    std::uint32_t max_reconnect = 20;
    std::optional<std::string> gateway;
    bool gateway_same_credentials = false;
    std::filesystem::path config_dir;
};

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
struct ClipboardInput {
    std::function<void(CliprdrClientContext&)> send;
};
using Input = std::variant<KeyInput, MouseInput, LayoutInput, ClipboardInput>;

struct Certificate {
    std::string host;
    std::uint16_t port;
    std::string subject;
    std::string issuer;
    std::string fingerprint;
    std::optional<std::array<std::string, 3>> before; // subject, issuer, fingerprint
};

// Always queued to the main loop: g_main_context_invoke would run the work at once on the calling
// thread whenever no loop owns the context at that moment.
void post_to_ui(std::function<void()> work)
{
    auto* heap = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Shared by the UI thread and the worker; each field says who touches it.
struct Session {
    std::mutex mutex;
    RdpControl::EventHandler handler; // under mutex; copied when an event is posted
    freerdp* instance = nullptr; // under mutex: set and cleared by the worker, aborted by the UI
    std::atomic<bool> stop { false };
    std::atomic<bool> connected { false };
    std::string last_error_text; // under mutex

    std::mutex frame_mutex;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::uint32_t frame_stride = 0;
    std::vector<std::uint8_t> frame;
    cairo_region_t* dirty = cairo_region_create(); // under frame_mutex: copied, not yet drawn
    std::atomic<bool> draw_pending { false };

    std::mutex input_mutex;
    std::deque<Input> input;
    HANDLE wake = nullptr;

    // The question waiting for the user (UI thread only) and its answer (worker waits).
    GtkWidget* dialog = nullptr;
    std::shared_ptr<std::promise<bool>> answer;

    std::shared_ptr<RdpClipboard> clipboard; // set before the worker starts, when the clipboard is shared

    GtkWidget* widget = nullptr; // UI thread only
    GtkWindow* window = nullptr;
    bool smart_sizing = true; // fixed at Connect
    std::int32_t hook_mode = 2;

    ~Session()
    {
        if (wake)
            CloseHandle(wake);
        cairo_region_destroy(dirty);
    }

    void post_event(std::int32_t dispid, std::optional<std::int32_t> argument)
    {
        RdpControl::EventHandler handler;
        {
            std::scoped_lock lock(mutex);
            handler = this->handler;
        }
        if (!handler)
            return;
        post_to_ui([handler, dispid, argument] {
            RdpControlEvent event { dispid, argument, nullptr };
            handler(event);
        });
    }

    void queue(Input item)
    {
        {
            std::scoped_lock lock(input_mutex);
            input.push_back(std::move(item));
        }
        SetEvent(wake);
    }
};

struct ClientContext {
    rdpContext base;
    Session* session;
    std::shared_ptr<Session> const* owner; // the worker's own reference, for work posted to the UI
    DispClientContext* disp;
    CliprdrClientContext* cliprdr;
    bool missing_password;
    bool refused;
    int furthest_state; // of the connect under way, for the reason of its failure
};

Session& session_of(rdpContext* context)
{
    return *reinterpret_cast<ClientContext*>(context)->session;
}

// Workers of released controls, joined by a thread each; at exit the program waits for them.
std::mutex s_reaper_mutex;
std::condition_variable s_reaper_done;
int s_closing = 0;

void reap(std::thread worker)
{
    {
        std::scoped_lock lock(s_reaper_mutex);
        ++s_closing;
    }
    std::thread([worker = std::move(worker)]() mutable {
        worker.join();
        std::scoped_lock lock(s_reaper_mutex);
        --s_closing;
        s_reaper_done.notify_all();
    }).detach();
}

std::string certificate_text(Certificate const& certificate)
{
    std::string text;
    if (certificate.before)
        text += fmt::format("Bisher:\nAusgestellt für: {}\nAussteller: {}\nSHA-256: {}\n\nJetzt:\n",
            (*certificate.before)[0], (*certificate.before)[1], (*certificate.before)[2]);
    text += fmt::format("Ausgestellt für: {}\nAussteller: {}\nSHA-256: {}", certificate.subject,
        certificate.issuer, certificate.fingerprint);
    return text;
}

// UI thread: shows the question over the window; the answer resolves the worker's wait.
void ask_on_ui(
    std::shared_ptr<Session> session, Certificate certificate, std::shared_ptr<std::promise<bool>> answer)
{
    if (session->stop) {
        answer->set_value(false);
        return;
    }
    auto primary = certificate.before
        ? fmt::format("Das Zertifikat von {}:{} hat sich geändert.", certificate.host, certificate.port)
        : fmt::format("Das Zertifikat von {}:{} ist unbekannt.", certificate.host, certificate.port);
    GtkWidget* dialog = gtk_message_dialog_new(session->window, GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", primary.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Remotedesktop: Serverzertifikat prüfen");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s", certificate_text(certificate).c_str());
    gtk_dialog_add_buttons(
        GTK_DIALOG(dialog), "Abbrechen", GTK_RESPONSE_CANCEL, "Verbinden", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    session->dialog = dialog;
    session->answer = answer;
    struct Pending {
        std::shared_ptr<Session> session;
    };
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto& session = *static_cast<Pending*>(data)->session;
            if (session.answer) {
                session.answer->set_value(response == GTK_RESPONSE_ACCEPT);
                session.answer.reset();
            }
            session.dialog = nullptr;
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        new Pending { session }, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags {});
    gtk_widget_show(dialog);
}

// Worker: asks and waits for the answer; a local Disconnect ends the wait as refused.
DWORD verify(rdpContext* context, Certificate certificate)
{
    auto* client = reinterpret_cast<ClientContext*>(context);
    auto& session = *client->session;
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    post_to_ui([owner = *client->owner, certificate = std::move(certificate), answer]() mutable {
        ask_on_ui(owner, std::move(certificate), answer);
    });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (session.stop)
            break;
    bool const accepted = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready
        && future.get() && !session.stop;
    if (!accepted)
        client->refused = true;
    return accepted ? 1 : 0; // 1: accepted and stored
}

DWORD verify_certificate(freerdp* instance, char const* host, UINT16 port, char const*, char const* subject,
    char const* issuer, char const* fingerprint, DWORD)
{
    return verify(instance->context, { host, port, subject, issuer, fingerprint, std::nullopt });
}

DWORD verify_changed_certificate(freerdp* instance, char const* host, UINT16 port, char const*,
    char const* subject, char const* issuer, char const* fingerprint, char const* old_subject,
    char const* old_issuer, char const* old_fingerprint, DWORD)
{
    return verify(instance->context,
        { host, port, subject, issuer, fingerprint,
            std::array<std::string, 3> { old_subject ? old_subject : "", old_issuer ? old_issuer : "",
                old_fingerprint ? old_fingerprint : "" } });
}

// No prompt: what the control was given is all there is.
BOOL authenticate(freerdp* instance, char** username, char** password, char**)
{
    auto* client = reinterpret_cast<ClientContext*>(instance->context);
    if (password && *password && **password && username && *username)
        return TRUE;
    client->missing_password = true;
    return FALSE;
}

int logon_error_info(freerdp* instance, UINT32 data, UINT32)
{
    session_of(instance->context).post_event(22, static_cast<std::int32_t>(data));
    return 1;
}

BOOL save_session_info(rdpContext* context, UINT32 type, void*)
{
    if (type == INFO_TYPE_LOGON || type == INFO_TYPE_LOGON_LONG || type == INFO_TYPE_LOGON_PLAIN_NOTIFY
        || type == INFO_TYPE_LOGON_EXTENDED_INF)
        session_of(context).post_event(3, std::nullopt);
    return TRUE;
}

void on_channel_connected(void* data, ChannelConnectedEventArgs* event)
{
    auto* client = static_cast<ClientContext*>(data);
    if (std::strcmp(event->name, DISP_DVC_CHANNEL_NAME) == 0)
        client->disp = static_cast<DispClientContext*>(event->pInterface);
    if (std::strcmp(event->name, CLIPRDR_SVC_CHANNEL_NAME) == 0 && client->session->clipboard) {
        client->cliprdr = static_cast<CliprdrClientContext*>(event->pInterface);
        client->session->clipboard->attach(*client->cliprdr);
    }
}

void on_channel_disconnected(void* data, ChannelDisconnectedEventArgs* event)
{
    auto* client = static_cast<ClientContext*>(data);
    if (std::strcmp(event->name, DISP_DVC_CHANNEL_NAME) == 0)
        client->disp = nullptr;
    if (std::strcmp(event->name, CLIPRDR_SVC_CHANNEL_NAME) == 0 && client->cliprdr) {
        client->session->clipboard->detach();
        client->cliprdr = nullptr;
    }
}

void on_state_change(void* data, ConnectionStateChangeEventArgs* event)
{
    auto* client = static_cast<ClientContext*>(data);
    client->furthest_state = std::max(client->furthest_state, event->state);
}

BOOL pre_connect(freerdp* instance)
{
    auto* context = instance->context;
    PubSub_SubscribeChannelConnected(context->pubSub, on_channel_connected);
    PubSub_SubscribeChannelDisconnected(context->pubSub, on_channel_disconnected);
    return freerdp_client_load_addins(context->channels, context->settings);
}

// Redraws what was copied since the last draw, in the widget's logical pixels. UI thread.
void queue_frame_draw(Session& session)
{
    session.draw_pending = false;
    cairo_rectangle_int_t changed {};
    std::uint32_t width = 0, height = 0;
    {
        std::scoped_lock lock(session.frame_mutex);
        cairo_region_get_extents(session.dirty, &changed);
        cairo_region_destroy(session.dirty);
        session.dirty = cairo_region_create();
        width = session.frame_width;
        height = session.frame_height;
    }
    if (!session.widget || changed.width <= 0 || changed.height <= 0 || !width || !height)
        return;
    double scale_x = 1.0 / std::max(gtk_widget_get_scale_factor(session.widget), 1);
    double scale_y = scale_x;
    if (session.smart_sizing) {
        scale_x = static_cast<double>(gtk_widget_get_allocated_width(session.widget)) / width;
        scale_y = static_cast<double>(gtk_widget_get_allocated_height(session.widget)) / height;
    }
    // Outward by a pixel: scaled drawing blends across the rectangle's edges.
    int const left = static_cast<int>(std::floor(changed.x * scale_x)) - 1;
    int const top = static_cast<int>(std::floor(changed.y * scale_y)) - 1;
    int const right = static_cast<int>(std::ceil((changed.x + changed.width) * scale_x)) + 1;
    int const bottom = static_cast<int>(std::ceil((changed.y + changed.height) * scale_y)) + 1;
    gtk_widget_queue_draw_area(session.widget, left, top, right - left, bottom - top);
}

// Copies the whole picture, or the dirty rectangle, out of the GDI buffer for the widget.
void copy_frame(rdpContext* context, bool whole)
{
    rdpGdi* gdi = context->gdi;
    auto& session = session_of(context);
    std::int32_t x = 0, y = 0, w = gdi->width, h = gdi->height;
    if (!whole) {
        HGDI_RGN invalid = gdi->primary->hdc->hwnd->invalid;
        if (invalid->null)
            return;
        x = std::max(invalid->x, 0);
        y = std::max(invalid->y, 0);
        w = std::min(invalid->w, gdi->width - x);
        h = std::min(invalid->h, gdi->height - y);
    }
    {
        std::scoped_lock lock(session.frame_mutex);
        if (session.frame_width != static_cast<std::uint32_t>(gdi->width)
            || session.frame_height != static_cast<std::uint32_t>(gdi->height)) {
            session.frame_width = gdi->width;
            session.frame_height = gdi->height;
            session.frame_stride = gdi->stride;
            session.frame.assign(static_cast<std::size_t>(gdi->stride) * gdi->height, 0);
            x = 0, y = 0, w = gdi->width, h = gdi->height;
        }
        for (std::int32_t row = y; row < y + h; ++row)
            std::memcpy(session.frame.data() + static_cast<std::size_t>(row) * session.frame_stride + x * 4,
                gdi->primary_buffer + static_cast<std::size_t>(row) * gdi->stride + x * 4,
                static_cast<std::size_t>(w) * 4);
        cairo_rectangle_int_t const copied { x, y, w, h };
        cairo_region_union_rectangle(session.dirty, &copied);
    }
    if (session.draw_pending.exchange(true))
        return;
    std::weak_ptr<Session> weak = *reinterpret_cast<ClientContext*>(context)->owner;
    post_to_ui([weak] {
        if (auto target = weak.lock())
            queue_frame_draw(*target);
    });
}

// Each update starts with nothing changed; GDI collects what the update draws for end_paint.
BOOL begin_paint(rdpContext* context)
{
    HGDI_WND window = context->gdi->primary->hdc->hwnd;
    window->invalid->null = TRUE;
    window->ninvalid = 0;
    return TRUE;
}

BOOL end_paint(rdpContext* context)
{
    copy_frame(context, false);
    return TRUE;
}

BOOL desktop_resize(rdpContext* context)
{
    if (!gdi_resize(context->gdi, context->settings->DesktopWidth, context->settings->DesktopHeight))
        return FALSE;
    copy_frame(context, true);
    return TRUE;
}

BOOL post_connect(freerdp* instance)
{
    if (!gdi_init(instance, PIXEL_FORMAT_BGRX32))
        return FALSE;
    instance->update->BeginPaint = begin_paint;
    instance->update->EndPaint = end_paint;
    instance->update->DesktopResize = desktop_resize;
    instance->update->SaveSessionInfo = save_session_info;
    copy_frame(instance->context, true);
    return TRUE;
}

void post_disconnect(freerdp* instance)
{
    gdi_free(instance);
}

BOOL client_new(freerdp* instance, rdpContext* context)
{
    // FreeRDP 2 raises connection state changes without registering their event type.
    static wEventType state_change[] = { DEFINE_EVENT_ENTRY(ConnectionStateChange) };
    PubSub_AddEventTypes(context->pubSub, state_change, 1);
    PubSub_SubscribeConnectionStateChange(context->pubSub, on_state_change);
    instance->PreConnect = pre_connect;
    instance->PostConnect = post_connect;
    instance->PostDisconnect = post_disconnect;
    instance->Authenticate = authenticate;
    instance->GatewayAuthenticate = authenticate;
    instance->VerifyCertificateEx = verify_certificate;
    instance->VerifyChangedCertificateEx = verify_changed_certificate;
    instance->LogonErrorInfo = logon_error_info;
    return TRUE;
}

void client_free(freerdp*, rdpContext*)
{
}

// The reason code of a failed connection, from FreeRDP's last error. FreeRDP reports a TCP connect
// that ran into its deadline like any other failed connect, so a failed connect that took the whole
// deadline counts as the time-out.
std::int32_t connect_failure_reason(ClientContext const& client, UINT32 error, bool deadline_passed)
{
    if (client.refused)
        return 1;
    if (client.missing_password)
        return 2055;
    if (error == FREERDP_ERROR_CONNECT_FAILED && deadline_passed)
        return 264;
    // A server that refuses the NLA log-on may just end the connection.
    if (client.furthest_state == CONNECTION_STATE_NLA
        && (error == FREERDP_ERROR_CONNECT_TRANSPORT_FAILED || error == FREERDP_ERROR_TLS_CONNECT_FAILED))
        return 2055;
    switch (error) {
    case FREERDP_ERROR_DNS_NAME_NOT_FOUND:
    case FREERDP_ERROR_DNS_ERROR:
        return 520;
    case FREERDP_ERROR_CONNECT_CANCELLED:
        return 1;
    case FREERDP_ERROR_AUTHENTICATION_FAILED:
    case FREERDP_ERROR_CONNECT_LOGON_FAILURE:
    case FREERDP_ERROR_CONNECT_WRONG_PASSWORD:
    case FREERDP_ERROR_CONNECT_ACCESS_DENIED:
    case FREERDP_ERROR_CONNECT_ACCOUNT_DISABLED:
    case FREERDP_ERROR_CONNECT_ACCOUNT_RESTRICTION:
    case FREERDP_ERROR_CONNECT_ACCOUNT_LOCKED_OUT:
    case FREERDP_ERROR_CONNECT_ACCOUNT_EXPIRED:
    case FREERDP_ERROR_CONNECT_LOGON_TYPE_NOT_GRANTED:
    case FREERDP_ERROR_CONNECT_NO_OR_MISSING_CREDENTIALS:
    case FREERDP_ERROR_INSUFFICIENT_PRIVILEGES:
    case FREERDP_ERROR_CONNECT_CLIENT_REVOKED:
        return 2055;
    case FREERDP_ERROR_CONNECT_PASSWORD_EXPIRED:
    case FREERDP_ERROR_CONNECT_PASSWORD_CERTAINLY_EXPIRED:
    case FREERDP_ERROR_CONNECT_PASSWORD_MUST_CHANGE:
        return 4615;
    default:
        return 516;
    }
}

// The reason of an end after the session ran: the server's disconnect or log-off, or another end.
std::int32_t session_end_reason(UINT32 error)
{
    switch (error) {
    case FREERDP_ERROR_RPC_INITIATED_DISCONNECT:
    case FREERDP_ERROR_RPC_INITIATED_LOGOFF:
    case FREERDP_ERROR_RPC_INITIATED_DISCONNECT_BY_USER:
    case FREERDP_ERROR_LOGOFF_BY_USER:
        return 2;
    default:
        return 3;
    }
}

// A loss of the transport rather than an end the server announced.
bool is_connection_loss(UINT32 error)
{
    return error == FREERDP_ERROR_SUCCESS || error == FREERDP_ERROR_CONNECT_TRANSPORT_FAILED
        || error == FREERDP_ERROR_CONNECT_FAILED || error == FREERDP_ERROR_TLS_CONNECT_FAILED;
}

void apply_settings(rdpSettings* settings, Config const& config)
{
    auto text = [&](size_t id, std::optional<std::string> const& value) {
        if (value)
            freerdp_settings_set_string(settings, id, value->c_str());
    };
    text(FreeRDP_ServerHostname, config.server);
    freerdp_settings_set_uint32(settings, FreeRDP_ServerPort, config.port);
    text(FreeRDP_Username, config.user);
    text(FreeRDP_Domain, config.domain);
    if (config.password)
        freerdp_settings_set_string(settings, FreeRDP_Password, config.password->c_str());
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, config.width);
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, config.height);
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, config.color_depth);
    freerdp_settings_set_bool(settings, FreeRDP_NlaSecurity, config.nla);
    freerdp_settings_set_bool(settings, FreeRDP_TlsSecurity, TRUE);
    // Standard RDP security has no certificate to check, so it is never offered.
    freerdp_settings_set_bool(settings, FreeRDP_RdpSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_ExtSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_IgnoreCertificate, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoAcceptCertificate, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoDenyCertificate, FALSE);
    freerdp_settings_set_string(settings, FreeRDP_ConfigPath, config.config_dir.c_str());
    freerdp_settings_set_bool(settings, FreeRDP_AutoReconnectionEnabled, config.auto_reconnect);
    freerdp_settings_set_uint32(settings, FreeRDP_AutoReconnectMaxRetries, config.max_reconnect);
    freerdp_settings_set_bool(settings, FreeRDP_SupportDynamicChannels, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_SupportDisplayControl, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_AudioPlayback, config.audio);
    freerdp_settings_set_bool(settings, FreeRDP_RedirectClipboard, config.clipboard);
    if (config.drives || config.printers)
        freerdp_settings_set_bool(settings, FreeRDP_DeviceRedirection, TRUE);
    if (config.drives) {
        std::string home = g_get_home_dir();
        char const* drive[] = { "drive", "home", home.c_str() };
        freerdp_client_add_device_channel(settings, 3, const_cast<char**>(drive));
    }
    if (config.printers) {
        freerdp_settings_set_bool(settings, FreeRDP_RedirectPrinters, TRUE);
        char const* printer[] = { "printer" };
        freerdp_client_add_device_channel(settings, 1, const_cast<char**>(printer));
    }
    if (config.gateway) {
        freerdp_settings_set_bool(settings, FreeRDP_GatewayEnabled, TRUE);
        freerdp_settings_set_string(settings, FreeRDP_GatewayHostname, config.gateway->c_str());
        freerdp_settings_set_uint32(settings, FreeRDP_GatewayUsageMethod, TSC_PROXY_MODE_DIRECT);
        freerdp_settings_set_bool(
            settings, FreeRDP_GatewayUseSameCredentials, config.gateway_same_credentials);
    }
}

// FreeRDP keeps its own copies of the password; they are wiped before the instance is freed.
void wipe_password(rdpSettings* settings)
{
    for (size_t id : { size_t { FreeRDP_Password }, size_t { FreeRDP_GatewayPassword } }) {
        if (auto* text = const_cast<char*>(freerdp_settings_get_string(settings, id)))
            SecureZeroMemory(text, std::strlen(text));
    }
}

void drain_input(ClientContext& client)
{
    auto& session = *client.session;
    std::deque<Input> items;
    {
        std::scoped_lock lock(session.input_mutex);
        items.swap(session.input);
        ResetEvent(session.wake);
    }
    rdpInput* input = client.base.input;
    for (auto const& item : items) {
        if (auto const* key = std::get_if<KeyInput>(&item))
            freerdp_input_send_keyboard_event_ex(input, key->down, key->scancode);
        else if (auto const* mouse = std::get_if<MouseInput>(&item))
            freerdp_input_send_mouse_event(input, mouse->flags, mouse->x, mouse->y);
        else if (auto const* layout = std::get_if<LayoutInput>(&item); layout && client.disp) {
            DISPLAY_CONTROL_MONITOR_LAYOUT monitor {};
            monitor.Flags = DISPLAY_CONTROL_MONITOR_PRIMARY;
            monitor.Width = layout->width;
            monitor.Height = layout->height;
            monitor.PhysicalWidth = layout->width;
            monitor.PhysicalHeight = layout->height;
            monitor.Orientation = ORIENTATION_LANDSCAPE;
            monitor.DesktopScaleFactor = 100;
            monitor.DeviceScaleFactor = 100;
            client.disp->SendMonitorLayout(client.disp, 1, &monitor);
        } else if (auto const* clip = std::get_if<ClipboardInput>(&item); clip && client.cliprdr) {
            clip->send(*client.cliprdr);
        }
    }
}

// Runs the session until it ends; true when the connection was lost rather than ended.
bool run_session(ClientContext& client)
{
    auto& session = *client.session;
    rdpContext* context = &client.base;
    while (!session.stop) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
        DWORD count = freerdp_get_event_handles(context, handles, MAXIMUM_WAIT_OBJECTS - 1);
        if (count == 0)
            return true;
        handles[count++] = session.wake;
        WaitForMultipleObjects(count, handles, FALSE, 100);
        if (session.stop)
            return false;
        drain_input(client);
        if (!freerdp_check_event_handles(context) || freerdp_shall_disconnect(context->instance))
            return is_connection_loss(freerdp_get_last_error(context));
    }
    return false;
}

void run_worker(std::shared_ptr<Session> session, Config config)
{
    RDP_CLIENT_ENTRY_POINTS entry {};
    entry.Version = RDP_CLIENT_INTERFACE_VERSION;
    entry.Size = sizeof(entry);
    entry.ContextSize = sizeof(ClientContext);
    entry.ClientNew = client_new;
    entry.ClientFree = client_free;
    rdpContext* context = freerdp_client_context_new(&entry);
    if (!context) {
        session->post_event(4, 516);
        return;
    }
    auto* client = reinterpret_cast<ClientContext*>(context);
    client->session = session.get();
    client->owner = &session;
    client->disp = nullptr;
    client->cliprdr = nullptr;
    client->missing_password = false;
    client->refused = false;
    client->furthest_state = CONNECTION_STATE_INITIAL;
    apply_settings(context->settings, config);
    config.password.reset();
    {
        std::scoped_lock lock(session->mutex);
        session->instance = context->instance;
    }

    std::int32_t reason = 1;
    session->post_event(1, std::nullopt);
    auto const connect_deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(
            freerdp_settings_get_uint32(context->settings, FreeRDP_TcpConnectTimeout));
    if (!session->stop && freerdp_connect(context->instance)) {
        session->connected = true;
        session->post_event(2, std::nullopt);
        bool lost = run_session(*client);
        std::uint32_t attempts = 0;
        while (lost && !session->stop && config.auto_reconnect && attempts < config.max_reconnect) {
            ++attempts;
            if (freerdp_reconnect(context->instance))
                lost = run_session(*client);
        }
        if (session->stop)
            reason = 1;
        else if (lost)
            reason = 2308;
        else
            reason = session_end_reason(freerdp_get_last_error(context));
        freerdp_disconnect(context->instance);
    } else if (!session->stop) {
        reason = connect_failure_reason(
            *client, freerdp_get_last_error(context), std::chrono::steady_clock::now() >= connect_deadline);
    }
    {
        std::scoped_lock lock(session->mutex);
        session->last_error_text
            = reason <= 3 ? "" : freerdp_get_last_error_string(freerdp_get_last_error(context));
        session->instance = nullptr;
    }
    session->connected = false;
    // A local Disconnect has raised its event already.
    if (!session->stop)
        session->post_event(4, reason);
    wipe_password(context->settings);
    freerdp_client_context_free(context);
}

class FreeRdpControl final : public RdpControl {
public:
    FreeRdpControl(FreeRdpPlace const& place, RdpRect rect)
        : m_place(place)
        , m_session(std::make_shared<Session>())
    {
        m_session->wake = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_session->window = place.window;
        m_advanced = std::make_shared<PropertyBag>(advanced_members);
        m_secured = std::make_shared<PropertyBag>(secured_members);
        m_transport = std::make_shared<PropertyBag>(transport_members);
        m_prompts = std::make_shared<PropertyBag>(prompt_members);
        make_widget(rect);
    }

    ~FreeRdpControl() override
    {
        stop_worker();
        destroy_window();
    }

    RdpResult<RdpValue> get(std::string_view name) override
    {
        if (name == "AdvancedSettings9")
            return RdpValue(std::shared_ptr<RdpObject>(m_advanced));
        if (name == "SecuredSettings3")
            return RdpValue(std::shared_ptr<RdpObject>(m_secured));
        if (name == "TransportSettings4")
            return RdpValue(std::shared_ptr<RdpObject>(m_transport));
        if (name == "Connected")
            return RdpValue(std::int32_t { m_session->connected ? 1 : 0 });
        if (name == "ExtendedDisconnectReason")
            return RdpValue(std::int32_t { 0 });
        return m_top.get(name);
    }

    RdpResult<void> put(std::string_view name, RdpValue value) override
    {
        return m_top.put(name, std::move(value));
    }

    RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue> arguments) override
    {
        if (name == "Connect")
            return connect();
        if (name == "Disconnect") {
            disconnect();
            return RdpValue {};
        }
        if (name == "GetErrorDescription") {
            std::scoped_lock lock(m_session->mutex);
            return RdpValue(m_session->last_error_text);
        }
        if (name == "UpdateSessionDisplaySettings" && arguments.size() == 7) {
            auto width = rdp_value_to_int32(arguments[0]).value_or(0);
            auto height = rdp_value_to_int32(arguments[1]).value_or(0);
            m_session->queue(
                LayoutInput { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) });
            return RdpValue {};
        }
        return std::unexpected(unknown(name));
    }

    std::shared_ptr<RdpObject> query_interface(std::string_view name) override
    {
        if (name == "IMsRdpClientNonScriptable5")
            return m_prompts;
        return nullptr;
    }

    RdpResult<void> advise(EventHandler handler) override
    {
        std::scoped_lock lock(m_session->mutex);
        m_session->handler = std::move(handler);
        return {};
    }

    void unadvise() override
    {
        std::scoped_lock lock(m_session->mutex);
        m_session->handler = nullptr;
    }

    void place(RdpRect rect) override
    {
        m_rect = rect;
        if (m_widget && m_place.move_child)
            m_place.move_child(m_widget, rect);
        apply_shape();
    }

    void show(bool visible) override
    {
        if (m_widget)
            gtk_widget_set_visible(m_widget, visible);
    }

    void raise() override
    {
        if (!m_widget)
            return;
        gtk_overlay_reorder_overlay(m_place.overlay, m_widget, -1);
        gtk_widget_queue_draw(m_widget);
    }

    void focus() override
    {
        if (m_widget)
            gtk_widget_grab_focus(m_widget);
    }

    RdpRect client_rect() override
    {
        if (!m_widget)
            return {};
        int const scale = std::max(m_place.scale, 1);
        GtkAllocation allocation {};
        gtk_widget_get_allocation(m_widget, &allocation);
        if (allocation.width <= 1 && allocation.height <= 1)
            return { 0, 0, m_rect.width, m_rect.height };
        return { 0, 0, allocation.width * scale, allocation.height * scale };
    }

    void set_cutouts(std::vector<RdpRect> const& holes) override
    {
        m_holes = holes;
        apply_shape();
    }

    void destroy_window() override
    {
        if (!m_widget)
            return;
        ungrab();
        if (m_session->clipboard)
            m_session->clipboard->unwatch();
        m_session->widget = nullptr;
        gtk_widget_destroy(m_widget);
        m_widget = nullptr;
    }

private:
    RdpResult<RdpValue> connect()
    {
        if (m_worker.joinable())
            return std::unexpected(RdpError { rdp_error::unexpected, "Die Verbindung läuft bereits." });
        Config config = make_config();
        m_session->smart_sizing = m_advanced->flag("SmartSizing", true);
        m_session->hook_mode = m_secured->number("KeyboardHookMode").value_or(2);
        if (config.clipboard && m_widget) {
            std::weak_ptr<Session> weak = m_session;
            m_session->clipboard = std::make_shared<RdpClipboard>(
                [weak](std::function<void(CliprdrClientContext&)> send) {
                    if (auto session = weak.lock())
                        session->queue(ClipboardInput { std::move(send) });
                },
                post_to_ui);
            m_session->clipboard->watch(m_widget);
        }
        std::error_code ignored;
        std::filesystem::create_directories(config.config_dir, ignored);
        std::filesystem::permissions(config.config_dir, std::filesystem::perms::owner_all,
            std::filesystem::perm_options::replace, ignored);
        m_worker = std::thread(run_worker, m_session, std::move(config));
        return RdpValue {};
    }

public:
    // What a connect would take from the properties.
    Config make_config()
    {
        Config config;
        config.server = m_top.text("Server").value_or("");
        config.user = m_top.text("UserName");
        config.domain = m_top.text("Domain");
        config.width = static_cast<std::uint32_t>(m_top.number("DesktopWidth").value_or(1024));
        config.height = static_cast<std::uint32_t>(m_top.number("DesktopHeight").value_or(768));
        config.color_depth = static_cast<std::uint32_t>(m_top.number("ColorDepth").value_or(32));
        config.port = static_cast<std::uint32_t>(m_advanced->number("RDPPort").value_or(3389));
        config.password = m_advanced->secret("ClearTextPassword");
        config.nla = m_advanced->flag("EnableCredSspSupport", true);
        config.clipboard = m_advanced->flag("RedirectClipboard", true);
        config.drives = m_advanced->flag("RedirectDrives", false);
        config.printers = m_advanced->flag("RedirectPrinters", false);
        config.audio = m_advanced->number("AudioRedirectionMode").value_or(0) == 0;
        config.auto_reconnect = m_advanced->flag("EnableAutoReconnect", true);
        config.max_reconnect = static_cast<std::uint32_t>(
            std::max(m_advanced->number("MaxReconnectAttempts").value_or(20), 0));
        config.gateway = m_transport->text("GatewayHostname");
        config.gateway_same_credentials = m_transport->number("GatewayCredSharing").value_or(0) != 0;
        config.config_dir = m_place.config_dir;
        return config;
    }

private:
    void withdraw_question()
    {
        if (m_session->answer) {
            m_session->answer->set_value(false);
            m_session->answer.reset();
        }
        if (m_session->dialog) {
            gtk_widget_destroy(m_session->dialog);
            m_session->dialog = nullptr;
        }
    }

    void stop_worker()
    {
        m_session->stop = true;
        withdraw_question();
        {
            std::scoped_lock lock(m_session->mutex);
            if (m_session->instance)
                freerdp_abort_connect(m_session->instance);
        }
        SetEvent(m_session->wake);
        // A connect may hang for long: the join happens off the UI thread.
        if (m_worker.joinable())
            reap(std::move(m_worker));
    }

    void disconnect()
    {
        bool const was_running = m_worker.joinable() && !m_session->stop;
        stop_worker();
        if (!was_running)
            return;
        m_session->connected = false;
        RdpControl::EventHandler handler;
        {
            std::scoped_lock lock(m_session->mutex);
            handler = m_session->handler;
        }
        if (handler) {
            RdpControlEvent event { 4, 1, nullptr };
            handler(event);
        }
    }

    void make_widget(RdpRect rect)
    {
        m_widget = gtk_drawing_area_new();
        m_session->widget = m_widget;
        gtk_widget_set_can_focus(m_widget, TRUE);
        gtk_widget_add_events(m_widget,
            GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
        g_signal_connect(m_widget, "draw", G_CALLBACK(on_draw), this);
        g_signal_connect(m_widget, "key-press-event", G_CALLBACK(on_key), this);
        g_signal_connect(m_widget, "key-release-event", G_CALLBACK(on_key), this);
        g_signal_connect(m_widget, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(m_widget, "button-release-event", G_CALLBACK(on_button), this);
        g_signal_connect(m_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
        g_signal_connect(m_widget, "scroll-event", G_CALLBACK(on_scroll), this);
        g_signal_connect(m_widget, "focus-in-event", G_CALLBACK(on_focus_in), this);
        g_signal_connect(m_widget, "focus-out-event", G_CALLBACK(on_focus_out), this);
        g_signal_connect(m_widget, "realize", G_CALLBACK(on_realize), this);
        m_rect = rect;
        if (m_place.add_child)
            m_place.add_child(m_widget, rect);
        else
            gtk_overlay_add_overlay(m_place.overlay, m_widget);
        gtk_widget_hide(m_widget);
    }

    // The widget's area less the cut-outs, in logical pixels; null when nothing is cut out.
    cairo_region_t* shape_region()
    {
        if (m_holes.empty())
            return nullptr;
        int const scale = std::max(m_place.scale, 1);
        GtkAllocation allocation {};
        gtk_widget_get_allocation(m_widget, &allocation);
        cairo_rectangle_int_t whole { 0, 0, std::max(allocation.width, m_rect.width / scale),
            std::max(allocation.height, m_rect.height / scale) };
        cairo_region_t* region = cairo_region_create_rectangle(&whole);
        for (auto const& hole : m_holes) {
            cairo_rectangle_int_t cut { hole.x / scale, hole.y / scale, (hole.width + scale - 1) / scale,
                (hole.height + scale - 1) / scale };
            cairo_region_subtract_rectangle(region, &cut);
        }
        return region;
    }

    // Cut-outs become holes for drawing and input alike, in the widget's window and in the window the
    // overlay keeps for it: that one covers the page too, so the page would neither be drawn nor
    // receive the pointer beneath a hole in the widget's window alone.
    void apply_shape()
    {
        GdkWindow* window = m_widget ? gtk_widget_get_window(m_widget) : nullptr;
        if (!window)
            return;
        GdkWindow* holder = gtk_widget_get_parent_window(m_widget);
        if (holder == gtk_widget_get_window(GTK_WIDGET(m_place.overlay)))
            holder = nullptr;
        cairo_region_t* region = shape_region();
        for (GdkWindow* shaped : { window, holder }) {
            if (!shaped)
                continue;
            gdk_window_shape_combine_region(shaped, region, 0, 0);
            gdk_window_input_shape_combine_region(shaped, region, 0, 0);
        }
        if (region)
            cairo_region_destroy(region);
        gtk_widget_queue_draw(GTK_WIDGET(m_place.overlay));
    }

    // The remote picture's size, for mapping pointer positions.
    std::pair<double, double> to_remote(double x, double y)
    {
        int const scale = std::max(m_place.scale, 1);
        std::uint32_t width = 0, height = 0;
        {
            std::scoped_lock lock(m_session->frame_mutex);
            width = m_session->frame_width;
            height = m_session->frame_height;
        }
        GtkAllocation allocation {};
        gtk_widget_get_allocation(m_widget, &allocation);
        if (m_session->smart_sizing && allocation.width > 0 && allocation.height > 0 && width && height)
            return { x * width / allocation.width, y * height / allocation.height };
        return { x * scale, y * scale };
    }

    void send_mouse(std::uint16_t flags, double x, double y)
    {
        auto [rx, ry] = to_remote(x, y);
        m_session->queue(MouseInput { flags, static_cast<std::uint16_t>(std::clamp(rx, 0.0, 65535.0)),
            static_cast<std::uint16_t>(std::clamp(ry, 0.0, 65535.0)) });
    }

    bool fullscreen() const
    {
        GdkWindow* window = m_place.window ? gtk_widget_get_window(GTK_WIDGET(m_place.window)) : nullptr;
        return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
    }

    void raise_local(std::int32_t dispid)
    {
        RdpControl::EventHandler handler;
        {
            std::scoped_lock lock(m_session->mutex);
            handler = m_session->handler;
        }
        if (handler) {
            RdpControlEvent event { dispid, std::nullopt, nullptr };
            handler(event);
        }
    }

    void grab()
    {
        bool const wanted = m_session->hook_mode == 1 || (m_session->hook_mode == 2 && fullscreen());
        GdkWindow* window = m_widget ? gtk_widget_get_window(m_widget) : nullptr;
        if (!wanted || !window || m_grabbed)
            return;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        m_grabbed = gdk_seat_grab(
                        seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr)
            == GDK_GRAB_SUCCESS;
    }

    void ungrab()
    {
        if (!m_grabbed || !m_widget)
            return;
        m_grabbed = false;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_widget));
        gdk_seat_ungrab(seat);
    }

    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto& self = *static_cast<FreeRdpControl*>(data);
        auto& session = *self.m_session;
        // Shaping the windows does not keep this drawing out of the cut-outs: without the clip the
        // picture still covers the page there.
        if (cairo_region_t* region = self.shape_region()) {
            gdk_cairo_region(cr, region);
            cairo_clip(cr);
            cairo_region_destroy(region);
        }
        std::scoped_lock lock(session.frame_mutex);
        if (session.frame.empty()) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            return TRUE;
        }
        cairo_surface_t* surface = cairo_image_surface_create_for_data(session.frame.data(),
            CAIRO_FORMAT_RGB24, static_cast<int>(session.frame_width), static_cast<int>(session.frame_height),
            static_cast<int>(session.frame_stride));
        int const scale = std::max(self.m_place.scale, 1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        if (session.smart_sizing) {
            double const w = gtk_widget_get_allocated_width(widget);
            double const h = gtk_widget_get_allocated_height(widget);
            cairo_scale(cr, w / session.frame_width, h / session.frame_height);
        } else {
            cairo_surface_set_device_scale(surface, scale, scale);
        }
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(surface);
        return TRUE;
    }

    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto& self = *static_cast<FreeRdpControl*>(data);
        bool const down = event->type == GDK_KEY_PRESS;
        bool const ctrl_alt = (event->state & GDK_CONTROL_MASK) && (event->state & GDK_MOD1_MASK);
        if (down && ctrl_alt && (event->keyval == GDK_KEY_Pause || event->keyval == GDK_KEY_Break)) {
            self.raise_local(self.fullscreen() ? 9 : 8);
            return TRUE;
        }
        if (down && ctrl_alt && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Right)) {
            self.ungrab();
            if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(self.m_place.overlay)))
                gtk_widget_grab_focus(page);
            self.raise_local(23);
            return TRUE;
        }
        DWORD const scancode = freerdp_keyboard_get_rdp_scancode_from_x11_keycode(event->hardware_keycode);
        if (scancode)
            self.m_session->queue(KeyInput { down, scancode });
        return TRUE;
    }

    static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer data)
    {
        auto& self = *static_cast<FreeRdpControl*>(data);
        if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
            return TRUE;
        if (event->type == GDK_BUTTON_PRESS)
            gtk_widget_grab_focus(widget);
        std::uint16_t flags = event->type == GDK_BUTTON_PRESS ? PTR_FLAGS_DOWN : 0;
        switch (event->button) {
        case 1:
            flags |= PTR_FLAGS_BUTTON1;
            break;
        case 2:
            flags |= PTR_FLAGS_BUTTON3;
            break;
        case 3:
            flags |= PTR_FLAGS_BUTTON2;
            break;
        default:
            return TRUE;
        }
        self.send_mouse(flags, event->x, event->y);
        return TRUE;
    }

    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data)
    {
        static_cast<FreeRdpControl*>(data)->send_mouse(PTR_FLAGS_MOVE, event->x, event->y);
        return TRUE;
    }

    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data)
    {
        auto& self = *static_cast<FreeRdpControl*>(data);
        double dy = 0;
        if (event->direction == GDK_SCROLL_UP)
            dy = -1;
        else if (event->direction == GDK_SCROLL_DOWN)
            dy = 1;
        else if (event->direction == GDK_SCROLL_SMOOTH)
            dy = event->delta_y;
        if (dy == 0)
            return TRUE;
        std::uint16_t flags = PTR_FLAGS_WHEEL | (dy < 0 ? 0x0078 : (PTR_FLAGS_WHEEL_NEGATIVE | 0x0088));
        self.send_mouse(flags, event->x, event->y);
        return TRUE;
    }

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<FreeRdpControl*>(data)->grab();
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<FreeRdpControl*>(data)->ungrab();
        return FALSE;
    }

    static void on_realize(GtkWidget*, gpointer data) { static_cast<FreeRdpControl*>(data)->apply_shape(); }

    FreeRdpPlace m_place;
    std::shared_ptr<Session> m_session;
    PropertyBag m_top { top_members };
    std::shared_ptr<PropertyBag> m_advanced;
    std::shared_ptr<PropertyBag> m_secured;
    std::shared_ptr<PropertyBag> m_transport;
    std::shared_ptr<PropertyBag> m_prompts;
    std::thread m_worker;
    GtkWidget* m_widget = nullptr;
    RdpRect m_rect;
    std::vector<RdpRect> m_holes;
    bool m_grabbed = false;
};

} // namespace

RdpResult<std::shared_ptr<RdpControl>> create_freerdp_control(FreeRdpPlace const& place, RdpRect rect)
{
    static bool const initialised = [] {
        // FreeRDP's own log says nothing below errors, whatever WLOG_LEVEL asks for.
        WLog_SetLogLevel(WLog_GetRoot(), WLOG_ERROR);
        freerdp_keyboard_init(0);
        return true;
    }();
    (void)initialised;
    if (!place.overlay)
        return std::unexpected(
            RdpError { rdp_error::failed, "Das Fenster hat keinen Platz für das RDP-Control." });
    return std::shared_ptr<RdpControl>(std::make_shared<FreeRdpControl>(place, rect));
}

FreeRdpSettings freerdp_control_settings(RdpControl& control)
{
    FreeRdpSettings settings(freerdp_settings_new(0), freerdp_settings_free);
    auto* freerdp = dynamic_cast<FreeRdpControl*>(&control);
    if (settings && freerdp)
        apply_settings(settings.get(), freerdp->make_config());
    return settings;
}

void join_freerdp_workers(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(s_reaper_mutex);
    s_reaper_done.wait_for(lock, deadline, [] { return s_closing == 0; });
}
