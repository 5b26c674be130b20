/*
 * Turns a session's state into compact JSON text and broadcasts it through the app's host. A text
 * that cannot be serialised ends the call before the broadcast.
 */
#include "commands/session_state.h"

#include "state/app.h"

#include <nlohmann/json.hpp>

std::string session_state_payload(
    std::string_view session_id, std::string_view state, std::optional<std::string> const& message)
{
    // ordered_json keeps the order of insertion; plain json would sort the keys and put message
    // first.
    nlohmann::ordered_json payload;
    payload["sessionId"] = session_id;
    payload["state"] = state;
    payload["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
    return payload.dump();
}

void emit_session_state(
    App& app, std::string_view session_id, std::string_view state, std::optional<std::string> message)
{
    std::string payload;
    try {
        payload = session_state_payload(session_id, state, message);
    } catch (nlohmann::json::exception const&) {
        // Not valid UTF-8: the event is lost, as any undeliverable event is.
        return;
    }
    app.host().broadcast("session://state", payload);
}
