#pragma once

#include "state/registries.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class HostKeySlot;

// The one-shot sending side of a host-key question's answer; releasing it unanswered refuses.
// Any thread.
class HostKeyAnswer {
public:
    explicit HostKeyAnswer(std::shared_ptr<HostKeySlot> slot);
    HostKeyAnswer(HostKeyAnswer const&) = delete;
    HostKeyAnswer& operator=(HostKeyAnswer const&) = delete;
    ~HostKeyAnswer();

    void send(bool accept) const;
    bool feeds(HostKeySlot const& slot) const { return m_slot.get() == &slot; }

private:
    std::shared_ptr<HostKeySlot> m_slot;
};

// The waiting side, held by the handshake that asked. Its thread only.
class HostKeyWait {
public:
    explicit HostKeyWait(std::shared_ptr<HostKeySlot> slot);

    // True only for an answer that accepts; a slot removed or replaced, or the deadline, refuses.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;

    HostKeySlot const& slot() const { return *m_slot; }

private:
    std::shared_ptr<HostKeySlot> m_slot;
};

// Stores a new slot under the id; a slot it replaces is released, which refuses that older question.
HostKeyWait register_host_key_prompt(HostKeyPrompts& prompts, std::string session_id);
// Removes whatever slot the id holds, refusing its question.
void cancel_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id);
// Removes the slot only when it is still this wait's own.
void withdraw_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id, HostKeyWait const& wait);
// Removes the id's slot and answers through it; no slot, no effect.
void answer_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id, bool accept);
