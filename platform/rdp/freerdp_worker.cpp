#include "rdp/freerdp_worker.h"

#include "rdp/freerdp_certificate.h"
#include "rdp/freerdp_control.h"
#include "rdp/freerdp_view.h"

#include <freerdp/client/channels.h>
#include <freerdp/client/cliprdr.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/client/disp.h>
#include <freerdp/error.h>
#include <freerdp/event.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/session.h>
#include <winpr/synch.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <sys/socket.h>

namespace {

struct ClientContext {
    rdpContext base;
    FreeRdpSession* session;
    std::shared_ptr<FreeRdpSession> const* owner; // the worker's own reference, for work posted to the UI
    DispClientContext* disp;
    CliprdrClientContext* cliprdr;
    bool missing_password;
    bool refused;
    int furthest_state; // of the connect under way, for the reason of its failure
    bool working; // the server has shown the session since the first connect
};

// How a running session ended.
enum class SessionEnd { Stopped, Ended, Lost, Refused };

FreeRdpSession& session_of(rdpContext* context)
{
    return *reinterpret_cast<ClientContext*>(context)->session;
}

// Workers of released controls, joined by a thread each; at exit the program waits for them.
std::mutex s_reaper_mutex;
std::condition_variable s_reaper_done;
int s_closing = 0;

DWORD verify(rdpContext* context, FreeRdpCertificate certificate)
{
    auto* client = reinterpret_cast<ClientContext*>(context);
    bool const accepted = ask_about_certificate(*client->owner, std::move(certificate));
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
    session_of(instance->context).post_event(rdp_event::logon_error, static_cast<std::int32_t>(data));
    return 1;
}

BOOL save_session_info(rdpContext* context, UINT32 type, void*)
{
    if (type == INFO_TYPE_LOGON || type == INFO_TYPE_LOGON_LONG || type == INFO_TYPE_LOGON_PLAIN_NOTIFY
        || type == INFO_TYPE_LOGON_EXTENDED_INF) {
        reinterpret_cast<ClientContext*>(context)->working = true;
        session_of(context).post_event(rdp_event::login_complete, std::nullopt);
    }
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
    // freerdp_connect clears the abort event before it calls this, so a close that came in between
    // would be lost: the connect then went on to its own deadline. From here on the event holds.
    if (session_of(context).stop)
        return FALSE;
    PubSub_SubscribeChannelConnected(context->pubSub, on_channel_connected);
    PubSub_SubscribeChannelDisconnected(context->pubSub, on_channel_disconnected);
    return freerdp_client_load_addins(context->channels, context->settings);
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
    std::weak_ptr<FreeRdpSession> weak = *reinterpret_cast<ClientContext*>(context)->owner;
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
    if (!context->gdi->primary->hdc->hwnd->invalid->null)
        reinterpret_cast<ClientContext*>(context)->working = true;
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
        return rdp_disconnect::local;
    if (client.missing_password)
        return rdp_disconnect::logon_failed;
    if (error == FREERDP_ERROR_CONNECT_FAILED && deadline_passed)
        return rdp_disconnect::timed_out;
    // A server that refuses the NLA log-on may just end the connection.
    if (client.furthest_state == CONNECTION_STATE_NLA
        && (error == FREERDP_ERROR_CONNECT_TRANSPORT_FAILED || error == FREERDP_ERROR_TLS_CONNECT_FAILED))
        return rdp_disconnect::logon_failed;
    switch (error) {
    case FREERDP_ERROR_DNS_NAME_NOT_FOUND:
    case FREERDP_ERROR_DNS_ERROR:
        return rdp_disconnect::host_not_found;
    case FREERDP_ERROR_CONNECT_CANCELLED:
        return rdp_disconnect::local;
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
        return rdp_disconnect::logon_failed;
    case FREERDP_ERROR_CONNECT_PASSWORD_EXPIRED:
    case FREERDP_ERROR_CONNECT_PASSWORD_CERTAINLY_EXPIRED:
    case FREERDP_ERROR_CONNECT_PASSWORD_MUST_CHANGE:
        return rdp_disconnect::password_must_change;
    default:
        return rdp_disconnect::connect_failed;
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
        return rdp_disconnect::remote_by_user;
    default:
        return rdp_disconnect::by_server;
    }
}

// A loss of the transport rather than an end the server announced.
bool is_connection_loss(UINT32 error)
{
    return error == FREERDP_ERROR_SUCCESS || error == FREERDP_ERROR_CONNECT_TRANSPORT_FAILED
        || error == FREERDP_ERROR_CONNECT_FAILED || error == FREERDP_ERROR_TLS_CONNECT_FAILED;
}

void drain_input(ClientContext& client)
{
    auto& session = *client.session;
    std::deque<FreeRdpInputItem> items;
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
        else if (auto const* focus = std::get_if<FocusInInput>(&item))
            freerdp_input_send_focus_in_event(input, focus->lock_keys);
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

// A lost connection that had shown nothing yet was not working: a server that refuses the log-on
// after the connection stood just ends it. One that has worked stays a working one through its
// reconnects, so an attempt lost before its first picture is a loss too.
SessionEnd loss(ClientContext const& client)
{
    return client.working ? SessionEnd::Lost : SessionEnd::Refused;
}

// Runs the session until it ends.
SessionEnd run_session(ClientContext& client)
{
    auto& session = *client.session;
    rdpContext* context = &client.base;
    while (!session.stop) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
        DWORD count = freerdp_get_event_handles(context, handles, MAXIMUM_WAIT_OBJECTS - 1);
        if (count == 0)
            return loss(client);
        handles[count++] = session.wake;
        WaitForMultipleObjects(count, handles, FALSE, 100);
        if (session.stop)
            return SessionEnd::Stopped;
        drain_input(client);
        if (!freerdp_check_event_handles(context) || freerdp_shall_disconnect(context->instance))
            return is_connection_loss(freerdp_get_last_error(context)) ? loss(client) : SessionEnd::Ended;
    }
    return SessionEnd::Stopped;
}

// A server that went away needs a moment to come back: a failed attempt is not repeated at once.
void pause_before_retry(FreeRdpSession& session)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!session.stop && std::chrono::steady_clock::now() < until) {
        WaitForSingleObject(session.wake, 100);
        session.drop_input();
    }
}

// Makes a lost connection again, at most the configured number of times, each attempt shown as a
// connect under way; what the user does meanwhile is dropped. The end of the last session run.
SessionEnd reconnect(ClientContext& client, FreeRdpConfig const& config, SessionEnd end)
{
    auto& session = *client.session;
    std::uint32_t attempts = 0;
    while (end == SessionEnd::Lost && !session.stop && config.auto_reconnect
        && attempts < config.max_reconnect) {
        if (attempts++ > 0)
            pause_before_retry(session);
        if (session.stop)
            break;
        session.state = FreeRdpState::Connecting;
        session.post_event(rdp_event::connecting, std::nullopt);
        session.drop_input();
        bool const reconnected = freerdp_reconnect(client.base.instance);
        session.drop_input();
        if (!reconnected)
            continue;
        session.state = FreeRdpState::Connected;
        session.post_event(rdp_event::connected, std::nullopt);
        end = run_session(client);
    }
    return end;
}

} // namespace

void run_freerdp_worker(std::shared_ptr<FreeRdpSession> session, FreeRdpConfig config)
{
    RDP_CLIENT_ENTRY_POINTS entry {};
    entry.Version = RDP_CLIENT_INTERFACE_VERSION;
    entry.Size = sizeof(entry);
    entry.ContextSize = sizeof(ClientContext);
    entry.ClientNew = client_new;
    entry.ClientFree = client_free;
    rdpContext* context = freerdp_client_context_new(&entry);
    if (!context) {
        session->post_event(rdp_event::disconnected, rdp_disconnect::connect_failed);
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
    client->working = false;
    apply_freerdp_settings(context->settings, config);
    config.password.reset();
    {
        std::scoped_lock lock(session->mutex);
        session->instance = context->instance;
        session->connect_ends_by_itself = false;
    }

    std::int32_t reason = rdp_disconnect::local;
    session->post_event(rdp_event::connecting, std::nullopt);
    auto const connect_deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(
            freerdp_settings_get_uint32(context->settings, FreeRDP_TcpConnectTimeout));
    if (!session->stop && freerdp_connect(context->instance)) {
        session->state = FreeRdpState::Connected;
        session->post_event(rdp_event::connected, std::nullopt);
        // Only a working connection that was lost is made again.
        auto end = reconnect(*client, config, run_session(*client));
        // The releases queued by a local close still reach the server.
        if (end == SessionEnd::Stopped && session->state == FreeRdpState::Connected)
            drain_input(*client);
        if (session->stop || end == SessionEnd::Stopped)
            reason = rdp_disconnect::local;
        else if (end == SessionEnd::Lost)
            reason = rdp_disconnect::connection_lost;
        else if (end == SessionEnd::Refused)
            reason = rdp_disconnect::logon_failed;
        else
            reason = session_end_reason(freerdp_get_last_error(context));
        freerdp_disconnect(context->instance);
    } else if (!session->stop) {
        reason = connect_failure_reason(
            *client, freerdp_get_last_error(context), std::chrono::steady_clock::now() >= connect_deadline);
    }
    {
        std::scoped_lock lock(session->mutex);
        session->last_error_text = rdp_disconnect::is_plain_end(reason)
            ? ""
            : freerdp_get_last_error_string(freerdp_get_last_error(context));
        session->instance = nullptr;
    }
    session->state = FreeRdpState::Idle;
    // A local Disconnect has raised its event already.
    if (!session->stop)
        session->post_event(rdp_event::disconnected, reason);
    wipe_freerdp_passwords(context->settings);
    freerdp_client_context_free(context);
}

namespace {

// Under the session's mutex: shuts the TCP socket FreeRDP's transport holds; false when it holds none.
bool cut_socket(FreeRdpSession& session)
{
    void* read_fds[128] = {};
    void* write_fds[128] = {};
    int read_count = 0;
    int write_count = 0;
    if (!freerdp_get_fds(session.instance, read_fds, &read_count, write_fds, &write_count))
        return false;
    bool cut = false;
    for (int i = 0; i < read_count; ++i) {
        int const fd = static_cast<int>(reinterpret_cast<std::intptr_t>(read_fds[i]));
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM)
            cut = shutdown(fd, SHUT_RDWR) == 0 || cut;
    }
    return cut;
}

// Reaper: true while the stopped worker is still in its connect and FreeRDP has no socket to cut yet.
bool socket_still_to_cut(FreeRdpSession& session)
{
    std::scoped_lock lock(session.mutex);
    return session.instance && !session.connect_ends_by_itself && !cut_socket(session);
}

} // namespace

bool interrupt_freerdp_worker(FreeRdpSession& session)
{
    std::scoped_lock lock(session.mutex);
    if (!session.instance)
        return false;
    freerdp_abort_connect(session.instance);
    if (session.state != FreeRdpState::Connecting || session.connect_ends_by_itself)
        return false;
    // FreeRDP 2 looks at its abort event only while the TCP connection is being made: a server that
    // accepted and then says nothing keeps the connect in a blocking read, which only the end of the
    // socket ends.
    return !cut_socket(session);
}

void reap_freerdp_worker(std::shared_ptr<FreeRdpSession> session, std::thread worker, bool socket_to_cut)
{
    {
        std::scoped_lock lock(s_reaper_mutex);
        ++s_closing;
    }
    std::thread([session = std::move(session), worker = std::move(worker), socket_to_cut]() mutable {
        // FreeRDP 2 checks its abort event last before it hands the new socket to its transport, and
        // only then can the socket be found; a stop in between would leave the connect reading from
        // a silent server for good. No callback comes in between, so the socket is looked for again.
        while (socket_to_cut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            socket_to_cut = socket_still_to_cut(*session);
        }
        worker.join();
        std::scoped_lock lock(s_reaper_mutex);
        --s_closing;
        s_reaper_done.notify_all();
    }).detach();
}

bool join_freerdp_workers(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(s_reaper_mutex);
    return s_reaper_done.wait_for(lock, deadline, [] { return s_closing == 0; });
}
