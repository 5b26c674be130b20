#include "web/login_retry_gate.h"

bool LoginRetryGate::admit(Clock::time_point now)
{
    std::scoped_lock lock(m_mutex);
    // A clock that reads earlier than the last answer counts as too soon.
    if (m_last_answer && (now < *m_last_answer || now - *m_last_answer < std::chrono::seconds(10))) {
        m_last_answer.reset();
        return false;
    }
    m_last_answer = now;
    return true;
}
