#pragma once

#include "net/command_channel.h"
#include "state/registries.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One input event of the view, as vnc_input reads it.
struct VncKey {
    std::uint32_t key = 0;
    bool down = false;
    bool operator==(VncKey const&) const = default;
};
struct VncPointer {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t buttons = 0;
    bool operator==(VncPointer const&) const = default;
};
struct VncClipboard {
    std::string text;
    bool operator==(VncClipboard const&) const = default;
};
using VncInput = std::variant<VncKey, VncPointer, VncClipboard>;

struct VncInputs {
    std::vector<VncInput> events;
};
struct VncClose { };
using VncCommand = std::variant<VncInputs, VncClose>;

// One session's command channel. The sender is a class of its own so that the registry can name it
// before this header.
class VncCommandSender : public CommandSender<VncCommand, VncClose> {
public:
    using CommandSender::CommandSender;
};
using VncCommandReceiver = CommandReceiver<VncCommand, VncClose>;

// Stores a new channel's sender under the id and returns its receiver; a sender it replaces is
// released, which ends that session.
VncCommandReceiver register_vnc_session(VncSessions& sessions, std::string session_id);
// Unknown ids and ended sessions drop the command.
void send_vnc_command(VncSessions& sessions, std::string_view session_id, VncCommand command);
// Removes the entry only while it still feeds this receiver.
void unregister_own_vnc_session(
    VncSessions& sessions, std::string_view session_id, VncCommandReceiver const& receiver);
