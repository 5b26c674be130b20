/*
 * Ties a session id to a command channel: registering puts a new sender in the registry and hands
 * its receiver to the session, and sending looks that sender up by id.
 */
#include "vnc/vnc_command.h"

VncCommandReceiver register_vnc_session(VncSessions& sessions, std::string session_id)
{
    auto channel = std::make_shared<VncCommandSender::Channel>();
    // The replaced sender is released here, outside the registry's lock.
    auto replaced = sessions.replace(std::move(session_id), std::make_shared<VncCommandSender>(channel));
    replaced.reset();
    return VncCommandReceiver(std::move(channel));
}

void send_vnc_command(VncSessions& sessions, std::string_view session_id, VncCommand command)
{
    if (auto sender = sessions.find(session_id); sender && *sender)
        (*sender)->send(std::move(command));
}

void unregister_own_vnc_session(
    VncSessions& sessions, std::string_view session_id, VncCommandReceiver const& receiver)
{
    // The check keeps a session that ends late from removing the sender a newer session stored
    // under the same id.
    sessions.take_if(
        session_id, [&](auto const& sender) { return sender && sender->feeds(receiver.channel()); });
}
