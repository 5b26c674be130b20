/*
 * Presents a FreeRDP connection as a control whose members are reached by name. Property writes
 * land in bags, and Connect turns them into a configuration for a new worker thread. Control,
 * view, input and worker share one FreeRdpSession, which carries the state, the event handler, the
 * queued input and the stop signal. Disconnect and the destructor both end the worker through
 * stop_worker, while destroy_window takes down the GTK side only.
 */
#include "rdp/freerdp_control.h"

#include "rdp/freerdp_certificate.h"
#include "rdp/freerdp_config.h"
#include "rdp/freerdp_input.h"
#include "rdp/freerdp_properties.h"
#include "rdp/freerdp_session.h"
#include "rdp/freerdp_view.h"
#include "rdp/freerdp_worker.h"

#include <freerdp/locale/keyboard.h>
#include <winpr/synch.h>
#include <winpr/wlog.h>

#include <thread>

namespace {

// The display's keyboard layout as FreeRDP finds it now (XKB, else the locale), as xfreerdp sends it;
// it also fills FreeRDP's table from the display's key codes to scancodes. Read for each connect: the
// user may set or switch the layout at any time.
std::uint32_t display_keyboard_layout()
{
    // 0 names no layout, which makes FreeRDP detect one.
    return freerdp_keyboard_init(0);
}

// The control: its properties, its worker and its view. UI thread.
class FreeRdpControl final : public RdpControl {
public:
    FreeRdpControl(FreeRdpPlace const& place, RdpRect rect)
        : m_place(place)
        , m_session(std::make_shared<FreeRdpSession>())
        , m_advanced(std::make_shared<FreeRdpPropertyBag>(freerdp_advanced_members()))
        , m_secured(std::make_shared<FreeRdpPropertyBag>(freerdp_secured_members()))
        , m_transport(std::make_shared<FreeRdpPropertyBag>(freerdp_transport_members()))
        , m_prompts(std::make_shared<FreeRdpPropertyBag>(freerdp_prompt_members()))
    {
        m_session->window = place.window;
        m_view = std::make_unique<FreeRdpView>(place, m_session, rect);
        // Comes after the view, because it attaches to the view's widget.
        m_input = std::make_unique<FreeRdpInput>(m_view->widget(), place, m_session);
    }

    ~FreeRdpControl() override
    {
        // Goes first, while the input object still exists to release the keys that are held down.
        stop_worker();
        destroy_window();
    }

    // The settings objects are the control's own bags and not copies, so what a caller writes into
    // them is seen by the next Connect.
    RdpResult<RdpValue> get(std::string_view name) override
    {
        if (name == "AdvancedSettings9")
            return RdpValue(std::shared_ptr<RdpObject>(m_advanced));
        if (name == "SecuredSettings3")
            return RdpValue(std::shared_ptr<RdpObject>(m_secured));
        if (name == "TransportSettings4")
            return RdpValue(std::shared_ptr<RdpObject>(m_transport));
        if (name == "Connected")
            return RdpValue(static_cast<std::int32_t>(m_session->state.load()));
        if (name == "ExtendedDisconnectReason")
            return RdpValue(std::int32_t { 0 });
        return m_top.get(name);
    }

    RdpResult<void> put(std::string_view name, RdpValue value) override
    {
        // Only stores the value. A running worker has its own configuration, so a change counts
        // from the next Connect.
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
        // A call with another number of arguments falls through and is reported as an unknown
        // member.
        if (name == "UpdateSessionDisplaySettings" && arguments.size() == 7) {
            auto width = rdp_value_to_int32(arguments[0]).value_or(0);
            auto height = rdp_value_to_int32(arguments[1]).value_or(0);
            // Queued for the worker, as this thread must not call into libfreerdp. Only width and
            // height of the seven arguments are used.
            m_session->queue(
                LayoutInput { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) });
            return RdpValue {};
        }
        return std::unexpected(unknown_member(name));
    }

    std::shared_ptr<RdpObject> query_interface(std::string_view name) override
    {
        if (name == "IMsRdpClientNonScriptable5")
            return m_prompts;
        return nullptr;
    }

    RdpResult<void> advise(EventHandler handler) override
    {
        // The handler is shared with other threads through the session, so it is swapped under the
        // mutex; a new one replaces the old.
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
        // The view is gone after destroy_window; this call and the similar ones below then do
        // nothing.
        if (m_view)
            m_view->place(rect);
    }

    void show(bool visible) override
    {
        if (m_view)
            m_view->show(visible);
    }

    void raise() override
    {
        if (m_view)
            m_view->raise();
    }

    void focus() override
    {
        if (m_view)
            m_view->focus();
    }

    RdpRect client_rect() override { return m_view ? m_view->client_rect() : RdpRect {}; }

    void set_cutouts(std::vector<RdpRect> const& holes) override
    {
        if (m_view)
            m_view->set_cutouts(holes);
    }

    void destroy_window() override
    {
        // Makes a second call harmless, for instance the destructor's after an explicit one.
        if (!m_view)
            return;
        // The grab and the clipboard both refer to the widget, so they are let go before the view
        // is reset.
        m_input->ungrab();
        if (m_session->clipboard)
            m_session->clipboard->unwatch();
        m_view.reset();
        m_input.reset();
    }

    // What a connect would take from the properties.
    FreeRdpConfig config() const
    {
        FreeRdpConfig config = freerdp_config(m_top, *m_advanced, *m_transport, m_place.config_dir);
        // This also refills FreeRDP's key table, so freerdp_control_settings has that effect as
        // well.
        config.keyboard_layout = display_keyboard_layout();
        return config;
    }

private:
    RdpResult<RdpValue> connect()
    {
        // The thread stays joinable until stop_worker hands it over, even if its function has
        // already returned; until then another Connect is refused.
        if (m_worker.joinable())
            return std::unexpected(RdpError { rdp_error::unexpected, "Die Verbindung läuft bereits." });
        FreeRdpConfig config = this->config();
        m_session->smart_sizing = m_advanced->flag("SmartSizing", true);
        m_session->hook_mode = m_secured->number("KeyboardHookMode").value_or(2);
        // Without a view there is no widget to own the clipboard, so the session runs without one.
        if (config.clipboard && m_view) {
            // The session owns the clipboard, whose send function leads back to the session. A
            // shared pointer here would close a cycle and keep both alive for good.
            std::weak_ptr<FreeRdpSession> weak = m_session;
            m_session->clipboard = std::make_shared<RdpClipboard>(
                [weak](std::function<void(CliprdrClientContext&)> send) {
                    if (auto session = weak.lock())
                        session->queue(ClipboardInput { std::move(send) });
                },
                post_to_ui);
            // Cannot move into the clipboard's constructor: reading the clipboard uses
            // weak_from_this, which is empty until make_shared has finished.
            m_session->clipboard->watch(m_view->widget());
        }
        std::error_code ignored;
        std::filesystem::create_directories(config.config_dir, ignored);
        // Replaces the mode, so a folder that already exists loses its group and other rights too.
        // Errors here do not stop the connect.
        std::filesystem::permissions(config.config_dir, std::filesystem::perms::owner_all,
            std::filesystem::perm_options::replace, ignored);
        // Set before the thread starts; afterwards it could overwrite a state the worker has
        // already reached.
        m_session->state = FreeRdpState::Connecting;
        // The worker gets its own shared pointer, so the session outlives the control if the
        // thread ends later.
        m_worker = std::thread(run_freerdp_worker, m_session, std::move(config));
        return RdpValue {};
    }

    // Also runs when no worker was started; there is then no thread to hand over.
    void stop_worker()
    {
        if (m_input)
            m_input->release_all();
        // Set before the question is withdrawn and the event signalled, so a worker that wakes
        // from either finds it already true.
        m_session->stop = true;
        // A worker waiting for the user's answer would otherwise stay in that wait.
        withdraw_certificate_question(*m_session);
        bool const socket_to_cut = interrupt_freerdp_worker(*m_session);
        SetEvent(m_session->wake);
        // The thread is passed on and not joined here, which could hold up the UI thread.
        if (m_worker.joinable())
            reap_freerdp_worker(m_session, std::move(m_worker), socket_to_cut);
    }

    void disconnect()
    {
        // Read before stop_worker changes both values. A second Disconnect finds no thread and
        // raises no second event.
        bool const was_running = m_worker.joinable() && !m_session->stop;
        stop_worker();
        if (!was_running)
            return;
        // Set before the event, so a handler that asks for Connected sees the connection as ended.
        m_session->state = FreeRdpState::Idle;
        m_session->raise_event(rdp_event::disconnected, rdp_disconnect::local);
    }

    FreeRdpPlace m_place;
    std::shared_ptr<FreeRdpSession> m_session;
    FreeRdpPropertyBag m_top { freerdp_top_members() };
    // Shared pointers, because get and query_interface hand these bags out and a caller may keep
    // one longer than the control.
    std::shared_ptr<FreeRdpPropertyBag> m_advanced;
    std::shared_ptr<FreeRdpPropertyBag> m_secured;
    std::shared_ptr<FreeRdpPropertyBag> m_transport;
    std::shared_ptr<FreeRdpPropertyBag> m_prompts;
    // Destroying a joinable std::thread ends the program, so the destructor has to pass it on
    // first.
    std::thread m_worker;
    std::unique_ptr<FreeRdpView> m_view;
    std::unique_ptr<FreeRdpInput> m_input;
};

} // namespace

RdpResult<std::shared_ptr<RdpControl>> create_freerdp_control(FreeRdpPlace const& place, RdpRect rect)
{
    // Runs once per process, on the first call, and before any control exists.
    static bool const initialised = [] {
        // FreeRDP's own log says nothing below errors, whatever WLOG_LEVEL asks for.
        WLog_SetLogLevel(WLog_GetRoot(), WLOG_ERROR);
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
    // A control of another kind leaves FreeRDP's defaults untouched; if the allocation fails, the
    // result holds null.
    if (settings && freerdp)
        apply_freerdp_settings(settings.get(), freerdp->config());
    return settings;
}
