/*
 * Carries one yes or no from the answering thread to the handshake that waits for it. Registering
 * makes a slot shared by two ends: the HostKeyAnswer in the registry and the HostKeyWait given to
 * the caller. Taking the answer out of the registry and releasing it settles the slot as refused,
 * unless send() came first.
 */
#include "ssh/host_key_prompt.h"

#include <condition_variable>
#include <mutex>
#include <optional>

class HostKeySlot {
public:
    void settle(bool accept)
    {
        std::scoped_lock lock(m_mutex);
        // The first answer wins: after send(true), the destructor's settle(false) changes nothing.
        if (!m_answer)
            m_answer = accept;
        m_ready.notify_all();
    }

    bool wait_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers an answer given before the wait began as well as spurious wake-ups.
        m_ready.wait_until(lock, deadline, [&] { return m_answer.has_value(); });
        // Still empty means the deadline passed, which counts as a refusal.
        return m_answer.value_or(false);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<bool> m_answer;
};

HostKeyAnswer::HostKeyAnswer(std::shared_ptr<HostKeySlot> slot)
    : m_slot(std::move(slot))
{
}

// An answer already given stands; otherwise this refuses.
HostKeyAnswer::~HostKeyAnswer()
{
    m_slot->settle(false);
}

void HostKeyAnswer::send(bool accept) const
{
    m_slot->settle(accept);
}

HostKeyWait::HostKeyWait(std::shared_ptr<HostKeySlot> slot)
    : m_slot(std::move(slot))
{
}

bool HostKeyWait::wait_until(std::chrono::steady_clock::time_point deadline) const
{
    return m_slot->wait_until(deadline);
}

HostKeyWait register_host_key_prompt(HostKeyPrompts& prompts, std::string session_id)
{
    auto slot = std::make_shared<HostKeySlot>();
    // The replaced answer is released here, outside the registry's lock.
    auto replaced = prompts.replace(std::move(session_id), std::make_shared<HostKeyAnswer>(slot));
    return HostKeyWait(std::move(slot));
}

void cancel_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id)
{
    // The returned answer is dropped at once, and its destructor refuses.
    prompts.take(session_id);
}

void withdraw_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id, HostKeyWait const& wait)
{
    // A newer question under the same id feeds another slot and stays registered.
    prompts.take_if(session_id, [&](auto const& answer) { return answer && answer->feeds(wait.slot()); });
}

void answer_host_key_prompt(HostKeyPrompts& prompts, std::string_view session_id, bool accept)
{
    // Taking it out first means a second reply for the same question finds nothing.
    if (auto answer = prompts.take(session_id); answer && *answer)
        (*answer)->send(accept);
}
