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

class TermInputQueue;

// The sending side of one session's unbounded input channel; the channel ends when it is released.
// Any thread: a send never waits.
class TermInputSender {
public:
    explicit TermInputSender(std::shared_ptr<TermInputQueue> queue);
    TermInputSender(TermInputSender const&) = delete;
    TermInputSender& operator=(TermInputSender const&) = delete;
    ~TermInputSender();

    // Dropped when the receiving side is gone.
    void send(TermInput input) const;
    bool feeds(TermInputQueue const& queue) const { return m_queue.get() == &queue; }

private:
    std::shared_ptr<TermInputQueue> m_queue;
};

// The receiving side, owned by the session. Its thread only.
class TermInputReceiver {
public:
    explicit TermInputReceiver(std::shared_ptr<TermInputQueue> queue);
    TermInputReceiver(TermInputReceiver&&) noexcept = default;
    TermInputReceiver& operator=(TermInputReceiver&&) noexcept = default;
    ~TermInputReceiver();

    // The next message without waiting; once the channel has ended and is empty, TermClose.
    std::optional<TermInput> try_next();
    // Waits for the next message; TermClose once the channel has ended.
    TermInput next();
    // Readable while a message is queued or the channel has ended (for poll).
    int wake_fd() const;
    // True once a TermClose was queued or the channel ended, without taking anything.
    bool closing() const;
    // Cut by the same TermClose or end of the channel, so that a close also ends a blocked connect,
    // handshake or send of the session.
    SessionCut& cut() const;

    TermInputQueue const& queue() const { return *m_queue; }

private:
    std::shared_ptr<TermInputQueue> m_queue;
};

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
