#pragma once

#include <chrono>
#include <mutex>
#include <optional>

// When a basic-authentication request of the session's origin is answered with the stored login.
// The first is; one within 10 seconds of an answer (the server most likely refused the login) gets
// the web view's own dialog instead, and the one after that is answered again. Which login answers is
// basic_auth_credentials (web_settings.h); WebSessionView hands it to WebKit. Any thread.
class LoginRetryGate {
public:
    using Clock = std::chrono::steady_clock;

    // True when the request arriving at `now` gets the automatic answer.
    bool admit(Clock::time_point now);

private:
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_last_answer;
};
