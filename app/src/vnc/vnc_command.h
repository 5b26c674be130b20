#pragma once

#include "net/session_cut.h"
#include "state/registries.h"

#include <cstdint>
#include <memory>
#include <optional>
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

class VncCommandQueue;

// The sending side of one session's unbounded command channel, held by the registry entry. Releasing
// it ends the channel, which the session takes as Close. Any thread: a send never waits.
class VncCommandSender {
public:
    explicit VncCommandSender(std::shared_ptr<VncCommandQueue> queue);
    VncCommandSender(VncCommandSender const&) = delete;
    VncCommandSender& operator=(VncCommandSender const&) = delete;
    ~VncCommandSender();

    void send(VncCommand command) const;
    bool feeds(VncCommandQueue const& queue) const { return m_queue.get() == &queue; }

private:
    std::shared_ptr<VncCommandQueue> m_queue;
};

// The receiving side, owned by the session thread.
class VncCommandReceiver {
public:
    explicit VncCommandReceiver(std::shared_ptr<VncCommandQueue> queue);
    VncCommandReceiver(VncCommandReceiver&&) noexcept = default;
    VncCommandReceiver& operator=(VncCommandReceiver&&) noexcept = default;
    ~VncCommandReceiver();

    // The next command without waiting; VncClose once the channel has ended and is empty.
    std::optional<VncCommand> try_next();
    // Readable while a command waits or the channel has ended (for poll).
    int wake_fd() const;
    // Cut by a Close or the end of the channel, so that a connect, a handshake or a read of the
    // library that waits for the rest of a message returns.
    SessionCut& cut() const;
    // True once a Close was sent or the channel ended.
    bool closing() const;

    VncCommandQueue const& queue() const { return *m_queue; }

private:
    std::shared_ptr<VncCommandQueue> m_queue;
};

// Stores a new channel's sender under the id and returns its receiver; a sender it replaces is
// released, which ends that session.
VncCommandReceiver register_vnc_session(VncSessions& sessions, std::string session_id);
// Unknown ids and ended sessions drop the command.
void send_vnc_command(VncSessions& sessions, std::string_view session_id, VncCommand command);
// Removes the entry only while it still feeds this receiver.
void unregister_own_vnc_session(
    VncSessions& sessions, std::string_view session_id, VncCommandReceiver const& receiver);
