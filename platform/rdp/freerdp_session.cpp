/*
 * Carries events to the control's handler on the UI thread and input to the worker. Events go
 * through the main loop or, when raised on the UI thread, straight to the handler; either way the
 * connection flag is updated first, so the view has changed before the handler runs. Input goes
 * into a queue under its own mutex, with the wake event telling the worker about it.
 */
#include "rdp/freerdp_session.h"

#include <winpr/synch.h>

void post_to_ui(std::function<void()> work)
{
    auto* heap = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    // An idle source's default priority would let redraws and other idle work go first.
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

// The event is manual-reset: once set it stays signalled until ResetEvent.
FreeRdpSession::FreeRdpSession()
    : wake(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

FreeRdpSession::~FreeRdpSession()
{
    if (wake)
        CloseHandle(wake);
    cairo_region_destroy(dirty);
}

namespace {

void note_connection(FreeRdpSession& session, std::int32_t dispid)
{
    if (dispid != rdp_event::connecting && dispid != rdp_event::connected
        && dispid != rdp_event::disconnected)
        return;
    session.connected_for_ui = dispid == rdp_event::connected;
    if (session.connection_changed)
        session.connection_changed();
}

} // namespace

void FreeRdpSession::post_event(std::int32_t dispid, std::optional<std::int32_t> argument)
{
    RdpControl::EventHandler copy;
    {
        std::scoped_lock lock(mutex);
        copy = handler;
    }
    // The handler is the one set at posting time, and it is called even if the session is gone by
    // then.
    post_to_ui([weak = weak_from_this(), copy, dispid, argument] {
        if (auto session = weak.lock())
            note_connection(*session, dispid);
        if (!copy)
            return;
        RdpControlEvent event { dispid, argument, nullptr };
        copy(event);
    });
}

void FreeRdpSession::raise_event(std::int32_t dispid, std::optional<std::int32_t> argument)
{
    note_connection(*this, dispid);
    // Called from a copy outside the lock, since a handler that came back for the mutex would
    // deadlock.
    RdpControl::EventHandler copy;
    {
        std::scoped_lock lock(mutex);
        copy = handler;
    }
    if (copy) {
        RdpControlEvent event { dispid, argument, nullptr };
        copy(event);
    }
}

void FreeRdpSession::queue(FreeRdpInputItem item)
{
    bool const user_input = std::holds_alternative<KeyInput>(item) || std::holds_alternative<MouseInput>(item)
        || std::holds_alternative<FocusInInput>(item);
    // Layout and clipboard items still pass while connecting.
    if (user_input && state == FreeRdpState::Connecting)
        return;
    {
        std::scoped_lock lock(input_mutex);
        input.push_back(std::move(item));
    }
    SetEvent(wake);
}

void FreeRdpSession::drop_input()
{
    std::scoped_lock lock(input_mutex);
    input.clear();
    ResetEvent(wake);
}
