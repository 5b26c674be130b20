/*
 * Links session ids to running terminal sessions: the registry holds the sender, the session the
 * receiver, and both share one channel.
 */
#include "term/term_input.h"

TermInputReceiver register_terminal_input(Terms& terms, std::string session_id)
{
    auto channel = std::make_shared<TermInputSender::Channel>();
    // The new sender is in place before the old session hears TermClose, so that session, on its
    // way out, finds an entry that is not its own.
    auto replaced = terms.replace(std::move(session_id), std::make_shared<TermInputSender>(channel));
    if (replaced && *replaced)
        (*replaced)->send(TermClose {});
    return TermInputReceiver(std::move(channel));
}

void send_terminal_input(Terms& terms, std::string_view session_id, TermInput input)
{
    if (auto sender = terms.find(session_id); sender && *sender)
        (*sender)->send(std::move(input));
}

void unregister_terminal(Terms& terms, std::string_view session_id)
{
    terms.take(session_id);
}

void unregister_own_terminal(Terms& terms, std::string_view session_id, TermInputReceiver const& receiver)
{
    // Compares the channel, not the id, which a successor may share.
    terms.take_if(
        session_id, [&](auto const& sender) { return sender && sender->feeds(receiver.channel()); });
}
