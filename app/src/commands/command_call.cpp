/*
 * Carries a reply from whichever thread finishes a command to the UI thread. respond() moves the
 * send function and the reply into a heap object, which GLib hands to deliver_reply and then to
 * free_pending_reply.
 */
#include "commands/command_call.h"

#include <memory>

namespace {

struct PendingReply {
    Responder::Send send;
    CommandReply reply;
};

gboolean deliver_reply(gpointer data)
{
    auto& pending = *static_cast<PendingReply*>(data);
    pending.send(std::move(pending.reply));
    // One run is enough: the source is removed, and the destroy callback then frees the pending
    // reply.
    return G_SOURCE_REMOVE;
}

void free_pending_reply(gpointer data)
{
    delete static_cast<PendingReply*>(data);
}

} // namespace

Responder::Responder(Send send, GMainContext* ui_context)
    : m_send(std::move(send))
    , m_ui_context(ui_context)
{
}

Responder::Responder(Responder&& other) noexcept
    : m_send(std::move(other.m_send))
    , m_ui_context(other.m_ui_context)
{
    // A moved-from function has an unspecified state, so it is cleared by hand; respond() relies
    // on the null to do nothing.
    other.m_send = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept
{
    m_send = std::move(other.m_send);
    m_ui_context = other.m_ui_context;
    other.m_send = nullptr;
    return *this;
}

Responder::~Responder() = default;

void Responder::respond(CommandReply reply)
{
    if (!m_send)
        return;
    auto* pending = new PendingReply { std::move(m_send), std::move(reply) };
    m_send = nullptr;
    // Runs at once on the UI thread; from a pool thread it is queued to the UI main loop.
    g_main_context_invoke_full(m_ui_context, G_PRIORITY_DEFAULT, deliver_reply, pending, free_pending_reply);
}

CommandCall::CommandCall(std::string name, CommandPayload payload, std::string view_label,
    Responder responder, std::vector<DuplicateKey> duplicates)
    : name(std::move(name))
    , payload(std::move(payload))
    , view_label(std::move(view_label))
    , responder(std::move(responder))
    , duplicates(std::move(duplicates))
{
}

CommandCall::~CommandCall()
{
    // Runs before the members are destroyed, while the strings still own their memory.
    if (auto* json = std::get_if<nlohmann::json>(&payload))
        wipe_json_strings(*json);
}
