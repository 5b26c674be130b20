#pragma once

#include "net/command_channel.h"
#include "state/registries.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the terminal commands send a running terminal session.
struct TermData {
    std::vector<std::uint8_t> bytes;
};
struct TermResize {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
};
struct TermClose { };
using TermInput = std::variant<TermData, TermResize, TermClose>;

// One session's input channel. The sender is a class of its own so that the registry can name it
// before this header.
class TermInputSender : public CommandSender<TermInput, TermClose> {
public:
    using CommandSender::CommandSender;
};
using TermInputReceiver = CommandReceiver<TermInput, TermClose>;

// Stores a new channel's sender under the id and returns its receiver; a sender it replaces is told
// TermClose and released.
TermInputReceiver register_terminal_input(Terms& terms, std::string session_id);
// Unknown ids and ended sessions drop the message.
void send_terminal_input(Terms& terms, std::string_view session_id, TermInput input);
// Removes whatever entry the id holds.
void unregister_terminal(Terms& terms, std::string_view session_id);
// Removes the entry only when it still feeds this receiver: a session at its end leaves a successor
// under the same id alone.
void unregister_own_terminal(Terms& terms, std::string_view session_id, TermInputReceiver const& receiver);
