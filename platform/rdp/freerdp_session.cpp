#include "rdp/freerdp_session.h"

#include <winpr/synch.h>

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

void FreeRdpSession::post_event(std::int32_t dispid, std::optional<std::int32_t> argument)
{
    RdpControl::EventHandler copy;
    {
        std::scoped_lock lock(mutex);
        copy = handler;
    }
    if (!copy)
        return;
    post_to_ui([copy, dispid, argument] {
        RdpControlEvent event { dispid, argument, nullptr };
        copy(event);
    });
}

void FreeRdpSession::raise_event(std::int32_t dispid, std::optional<std::int32_t> argument)
{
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
    {
        std::scoped_lock lock(input_mutex);
        input.push_back(std::move(item));
    }
    SetEvent(wake);
}
