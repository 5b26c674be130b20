#pragma once

#include "commands/command_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A failure of the SFTP client. `text` is its German description as the user reads it, alone or after a
// file's name ("Der Server hat nicht rechtzeitig geantwortet."); `status` is the code when the server
// answered with an error status. Every text the client's failures show is made in sftp_error.cpp.
struct SftpError {
    std::string text;
    std::optional<std::uint32_t> status;
    // The client refused to go on (a limit): `text` is the user's message as it stands.
    bool refused = false;
    // The server's own words, when they say more than its status code.
    std::string server_message;

    bool is_status(std::uint32_t code) const { return status && *status == code; }
};

// What the client reports of itself or of its channel.
enum class SftpFault {
    Timeout,
    UnexpectedReply,
    MalformedReply,
    Cancelled,
    NoName,
    NoFolder,
    ChannelEnded,
    ConnectionBroken,
    SessionClosed,
    KeepalivesUnanswered,
    NotConnected,
};

SftpError sftp_fault(SftpFault fault);
// An error status of the server with the message it sent.
SftpError sftp_status_error(std::uint32_t code, std::string_view server_message);
SftpError sftp_message_too_long(std::uint32_t length);
// A limit of the client: the text is shown as it stands.
SftpError sftp_refusal(std::string text);

// The SFTP error rule: a missing file and a refused right have texts of their own, with what the
// command named (`subject`, a path or "from → to") in brackets; any other failure is "SFTP-Fehler: …".
CommandError sftp_error_text(SftpError error, std::string_view subject = {});
// "path: reason" for a local failure with the error number; `tried_path` is the path the system was
// given when it is another (a partial file beside the target), which the reason may be about.
std::string path_error(std::string_view path, int error, std::string_view tried_path = {});
// "path: keine reguläre Datei".
std::string not_regular_text(std::string_view path);

// "{}: ungültiger Dateiname" with the name as readable text: a name from a listing or a selection that is
// not one path component.
CommandError bad_name_error(std::string_view name);
