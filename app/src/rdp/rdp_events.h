#pragma once

#include "rdp/rdp_control.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class App;

// The log name of a control event: "OnConnecting", "OnConnected", … or "Ereignis".
std::string_view rdp_log_name(std::int32_t dispid);
// The fixed text of a disconnect reason, or none.
std::optional<std::string_view> disconnect_reason_text(std::int32_t reason);

// One line of "rdp.log" with its line feed: local time with milliseconds, the first 8 characters of
// the session id, the event name, the dispatch id and the code when the event has one.
std::string rdp_log_line(std::chrono::system_clock::time_point when, std::string_view session_id,
    std::int32_t dispid, std::optional<std::int32_t> argument);
// Appends a line to logs/rdp.log of the data folder, starting a new file once the old one is over
// 512 KiB. Every failure is ignored.
void append_rdp_log(std::filesystem::path const& data_dir, std::string_view line);

// {"sessionId":…,"kind":…,"message":…} compact, keys in that order.
std::string rdp_event_payload(
    std::string_view session_id, std::string_view kind, std::optional<std::string> const& message);

// What reaches the session of one control: logs every event, emits "rdp://event" for those the panel
// needs, allows the close confirmation and raises the window once connected. UI thread; the control
// is held weakly so that the control, which owns its handler, is not kept alive by it.
class RdpEventSink {
public:
    RdpEventSink(App& app, std::string session_id, std::weak_ptr<RdpControl> control)
        : m_app(app)
        , m_session_id(std::move(session_id))
        , m_control(std::move(control))
    {
    }

    void on_event(RdpControlEvent& event);

private:
    void emit(std::string_view kind, std::optional<std::string> message);
    void on_disconnected(std::optional<std::int32_t> reason);

    App& m_app;
    std::string m_session_id;
    std::weak_ptr<RdpControl> m_control;
};
