/*
 * Turns the events of an RDP control into log lines, messages for the page and, for some, an
 * action on the host window or an answer to the control. Each event is logged first and then
 * mapped from its dispatch id to an event kind. A disconnect takes a longer path that looks for
 * the most telling text: a fixed one for known codes, then the control's own description, then a
 * generic sentence or none. The log and payload builders are free functions that use nothing of
 * the sink.
 */
#include "rdp/rdp_events.h"

#include "rdp/rdp_hosts.h"
#include "state/app.h"
#include "text/unicode_text.h"

#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// Compared before a line is added, so the file can pass the limit by the line that crosses it.
constexpr std::uintmax_t log_limit = 524'288;

// The first n code points of valid UTF-8, or the whole text.
std::string_view first_characters(std::string_view text, std::size_t n)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point and are not counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Tested at the start of the next code point, so the nth one keeps all its bytes. For
        // "äbc" and n = 1, "ä" takes bytes 0 and 1, and the cut falls at "b", index 2.
        if (count == n)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

} // namespace

std::string_view rdp_log_name(std::int32_t dispid)
{
    switch (dispid) {
    case rdp_event::connecting:
        return "OnConnecting";
    case rdp_event::connected:
        return "OnConnected";
    case rdp_event::login_complete:
        return "OnLoginComplete";
    case rdp_event::disconnected:
        return "OnDisconnected";
    case rdp_event::fatal_error:
        return "OnFatalError";
    case rdp_event::confirm_close:
        return "OnConfirmClose";
    case rdp_event::logon_error:
        return "OnLogonError";
    default:
        // Ids without a name here, such as request_fullscreen, share this word; the log line still
        // shows their number.
        return "Ereignis";
    }
}

std::optional<std::string_view> disconnect_reason_text(std::int32_t reason)
{
    // Besides the reasons of our own control, codes that other controls report.
    switch (reason) {
    case rdp_disconnect::timed_out:
    case rdp_disconnect::connect_failed:
    case rdp_disconnect::host_not_found:
        return "Der Server ist nicht erreichbar oder Remotedesktop ist dort nicht aktiviert.";
    case 1289:
    case rdp_disconnect::password_must_change:
        return "Das Passwort ist abgelaufen oder muss geändert werden.";
    case rdp_disconnect::logon_failed:
    case 2567:
    case 2823:
    case 6151:
    case 6919:
        return "Anmeldung fehlgeschlagen – bitte Benutzername und Passwort prüfen.";
    case rdp_disconnect::connection_lost:
        return "Die Verbindung zum Server wurde unterbrochen.";
    default:
        // Without a fixed text, on_disconnected goes on to ask the control for a description.
        return std::nullopt;
    }
}

std::string rdp_log_line(std::chrono::system_clock::time_point when, std::string_view session_id,
    std::int32_t dispid, std::optional<std::int32_t> argument)
{
    auto const seconds = std::chrono::system_clock::to_time_t(when);
    // The part below one second: 5,045 ms since the epoch leaves 45, which the format pads to
    // "045".
    auto const millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    auto code = argument ? fmt::format(" code={}", *argument) : std::string();
    return fmt::format("{}.{:03} {} {} (dispid {}){}\n", stamp, millis, first_characters(session_id, 8),
        rdp_log_name(dispid), dispid, code);
}

void append_rdp_log(std::filesystem::path const& data_dir, std::string_view line)
{
    std::error_code ignored;
    auto const folder = data_dir / "logs";
    std::filesystem::create_directories(folder, ignored);
    auto const file = folder / "rdp.log";
    // A missing file sets the error code, so the size is compared only when it was really read.
    // Success clears the code, so an earlier failure to create the folder does not linger.
    auto const size = std::filesystem::file_size(file, ignored);
    if (!ignored && size > log_limit)
        std::filesystem::remove(file, ignored);
    // Append mode creates the file when it is missing, also right after the removal above.
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out)
        return;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}

std::string rdp_event_payload(
    std::string_view session_id, std::string_view kind, std::optional<std::string> const& message)
{
    nlohmann::ordered_json payload;
    payload["sessionId"] = session_id;
    payload["kind"] = kind;
    // The key is present even without a message; its value is then null.
    payload["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
    // Invalid UTF-8, which may come in with a control's description, is replaced instead of making
    // dump throw. Other non-ASCII characters are written unescaped.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void RdpEventSink::emit(std::string_view kind, std::optional<std::string> message)
{
    m_app.host().broadcast("rdp://event", rdp_event_payload(m_session_id, kind, message));
}

void RdpEventSink::on_event(RdpControlEvent& event)
{
    // Comes before the switch, so events that the page is never told about are logged as well.
    append_rdp_log(m_app.state().data_dir(),
        rdp_log_line(std::chrono::system_clock::now(), m_session_id, event.dispid, event.argument));
    switch (event.dispid) {
    case rdp_event::connecting:
        return emit("connecting", std::nullopt);
    case rdp_event::connected:
        emit("connected", std::nullopt);
        // Looks the host up by id. An event raised while the connect call is still running finds
        // no entry for the new host, as it is registered only afterwards.
        return raise_rdp_host(m_session_id);
    case rdp_event::login_complete:
        emit("loginComplete", std::nullopt);
        return raise_rdp_host(m_session_id);
    case rdp_event::disconnected:
        return on_disconnected(event.argument);
    case rdp_event::request_fullscreen:
        return emit("requestFullscreen", std::nullopt);
    case rdp_event::leave_fullscreen:
        return emit("leaveFullscreen", std::nullopt);
    case rdp_event::fatal_error:
        return emit(
            "error", fmt::format("Schwerer Fehler im RDP-Client (Code {})", event.argument.value_or(0)));
    case rdp_event::confirm_close:
        // The answer goes back through a pointer that may be null, in which case there is nothing
        // to set.
        if (event.allow_close)
            *event.allow_close = true;
        return;
    case rdp_event::logon_error:
        return emit(
            "logonNotice", fmt::format("Hinweis bei der Anmeldung (Code {})", event.argument.value_or(0)));
    case rdp_event::focus_released:
        return emit("focusReleased", std::nullopt);
    default:
        return;
    }
}

void RdpEventSink::on_disconnected(std::optional<std::int32_t> argument)
{
    std::int32_t const reason = argument.value_or(0);
    // An event without a code never counts as a normal end: it is reported as "error", with 0 as
    // its code in the text.
    bool const ended
        = argument && (rdp_disconnect::is_plain_end(reason) || reason == rdp_disconnect::ended_by_server);
    std::string_view const kind = ended ? "disconnected" : "error";
    if (argument) {
        if (auto text = disconnect_reason_text(reason))
            return emit(kind, fmt::format("{} (Code {})", *text, reason));
    }
    // Fails once the control has been released; the generic texts below then apply.
    if (auto control = m_control.lock()) {
        // Stays 0 when the control has no such property or its value is not a number, so the
        // description can still be asked for.
        std::uint32_t extended = 0;
        if (auto value = control->get("ExtendedDisconnectReason"))
            extended = static_cast<std::uint32_t>(rdp_value_to_int32(*value).value_or(0));
        auto description = control->call(
            "GetErrorDescription", rdp_arguments(static_cast<std::uint32_t>(reason), extended));
        if (description) {
            auto text = rdp_value_to_text(*description);
            // A blank description is treated like a missing one.
            if (text && !is_blank(*text))
                return emit(kind, fmt::format("{} (Code {})", *text, reason));
        }
    }
    // A normal end needs no explanation, so the page gets a null message.
    if (ended)
        return emit(kind, std::nullopt);
    emit(kind, fmt::format("Die Verbindung wurde beendet (Code {}).", reason));
}
