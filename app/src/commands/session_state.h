#pragma once

#include <optional>
#include <string>
#include <string_view>

class App;

// {"sessionId":…,"state":…,"message":…} compact, keys in that order; message is null when absent.
std::string session_state_payload(
    std::string_view session_id, std::string_view state, std::optional<std::string> const& message);

// Broadcasts "session://state". Any thread; a payload that cannot be written or delivered is dropped.
void emit_session_state(
    App& app, std::string_view session_id, std::string_view state, std::optional<std::string> message);
