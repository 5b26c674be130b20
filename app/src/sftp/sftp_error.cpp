/*
 * Makes the German texts of SFTP failures and turns them into command errors. The sftp_* makers
 * fill an SftpError with a text and, depending on the failure, a status code, the server's words
 * or the refusal mark; sftp_error_text later reads these fields to choose the final form. Server
 * words that only repeat the status are dropped, and those kept go through lossy_utf8 first.
 * Failures of local files bypass SftpError and become plain strings.
 */
#include "sftp/sftp_error.h"

#include "error/errno_text.h"

#include "sftp/sftp_wire.h"
#include "text/ascii_text.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace {

struct StatusText {
    // What OpenSSH's server sends as the message of the status; it says nothing more than the code.
    std::string_view plain;
    std::string_view german;
};

// The index is the status code, so the order is fixed: code 2 gives "Datei oder Ordner nicht
// gefunden". Codes from 9 on lie outside the table and are shown by number.
constexpr std::array<StatusText, 9> status_texts { {
    { "Success", "Erfolg" },
    { "End of file", "Unerwartetes Dateiende" },
    { "No such file", "Datei oder Ordner nicht gefunden" },
    { "Permission denied", "Zugriff verweigert" },
    { "Failure", "Der Server hat den Vorgang abgelehnt" },
    { "Bad message", "Der Server hat die Anfrage als fehlerhaft abgewiesen" },
    { "No connection", "Keine Verbindung zum Server" },
    { "Connection lost", "Die Verbindung zum Server ist verloren" },
    { "Operation unsupported", "Der Server unterstützt diesen Vorgang nicht" },
} };

std::string status_meaning(std::uint32_t code)
{
    if (code < status_texts.size())
        return std::string(status_texts[code].german);
    return fmt::format("Unbekannter Fehler des Servers, Code {}", code);
}

// Compares without regard to ASCII case. For code 4, "failure" adds nothing, while "Failure: disk
// full" does. A code outside the table has no plain text to compare with, so any message that is
// not empty counts.
bool says_more_than_its_code(std::uint32_t code, std::string_view message)
{
    if (message.empty())
        return false;
    if (code >= status_texts.size())
        return true;
    auto const plain = status_texts[code].plain;
    return !std::ranges::equal(
        message, plain, [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::string server_note(std::string_view message)
{
    return fmt::format("Meldung des Servers: „{}“", message);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// new one; the last return covers values outside the enum.
std::string_view fault_text(SftpFault fault)
{
    switch (fault) {
    case SftpFault::Timeout:
        return "Der Server hat nicht rechtzeitig geantwortet.";
    case SftpFault::UnexpectedReply:
        return "Der Server hat mit einer unerwarteten Nachricht geantwortet.";
    case SftpFault::MalformedReply:
        return "Die Antwort des Servers ist fehlerhaft.";
    case SftpFault::Cancelled:
        return "Abgebrochen.";
    case SftpFault::NoName:
        return "Der Server hat keinen Pfad genannt.";
    case SftpFault::NoFolder:
        return "Das ist kein Ordner.";
    case SftpFault::ChannelEnded:
        return "Der SFTP-Kanal wurde beendet.";
    case SftpFault::ConnectionBroken:
        return "Die Verbindung zum Server ist unterbrochen.";
    case SftpFault::SessionClosed:
        return "Die SFTP-Sitzung wurde geschlossen.";
    case SftpFault::KeepalivesUnanswered:
        return "Der Server hat auf die Keepalives nicht geantwortet.";
    case SftpFault::NotConnected:
        return "Die SFTP-Sitzung ist nicht mehr verbunden.";
    }
    return "Unbekannter Fehler.";
}

} // namespace

SftpError sftp_fault(SftpFault fault)
{
    SftpError error;
    error.text = fault_text(fault);
    return error;
}

SftpError sftp_status_error(std::uint32_t code, std::string_view server_message)
{
    SftpError error;
    error.text = status_meaning(code);
    error.status = code;
    // The note goes into the text for callers that show it alone, and is also kept apart so that
    // sftp_error_text can place it after the subject.
    if (says_more_than_its_code(code, server_message)) {
        error.server_message = lossy_utf8(server_message);
        error.text += fmt::format(" ({})", server_note(error.server_message));
    }
    return error;
}

SftpError sftp_message_too_long(std::uint32_t length)
{
    SftpError error;
    error.text = fmt::format("Der Server hat eine zu lange Nachricht geschickt ({} Bytes).", length);
    return error;
}

SftpError sftp_refusal(std::string text)
{
    SftpError error;
    error.text = std::move(text);
    error.refused = true;
    return error;
}

CommandError sftp_error_text(SftpError error, std::string_view subject)
{
    if (error.refused)
        return CommandError::message(std::move(error.text));
    // Without a status the failure is the client's own, and the subject is not added to its text.
    if (!error.status)
        return CommandError::message(fmt::format("SFTP-Fehler: {}", error.text));
    std::string details = lossy_utf8(subject);
    if (!error.server_message.empty())
        details += (details.empty() ? "" : "; ") + server_note(error.server_message);
    // Built anew from the code, because error.text may already hold the server's note and would
    // show it twice. Code 3 with subject "/srv/a" and no note gives "Zugriff verweigert (/srv/a)";
    // code 4 with the note "disk full" gives "SFTP-Fehler: Der Server hat den Vorgang abgelehnt
    // (/srv/a; Meldung des Servers: „disk full“)".
    auto const meaning = status_meaning(*error.status);
    auto const text = details.empty() ? meaning : fmt::format("{} ({})", meaning, details);
    if (error.is_status(sftp::FX_NO_SUCH_FILE) || error.is_status(sftp::FX_PERMISSION_DENIED))
        return CommandError::message(text);
    return CommandError::message(fmt::format("SFTP-Fehler: {}", text));
}

CommandError bad_name_error(std::string_view name)
{
    return CommandError::message(fmt::format("{}: ungültiger Dateiname", sftp::valid_utf8(name)));
}

std::string path_error(std::string_view path, int error, std::string_view tried_path)
{
    return fmt::format("{}: {}", sftp::valid_utf8(path), path_errno_text({ path, tried_path }, error));
}

std::string not_regular_text(std::string_view path)
{
    return fmt::format("{}: keine reguläre Datei", sftp::valid_utf8(path));
}
