/*
 * Turns an SSH failure text into a German message.
 */
#include "ssh/ssh_connection.h"

#include "text/ascii_text.h"

#include <fmt/format.h>

CommandError ssh_error_text(std::string_view display_text)
{
    auto const lower = ascii_lower(display_text);
    // "server key refused" from connect_chain matches here; other texts are quoted unchanged
    // below.
    if (lower.find("unknown key") != std::string::npos || lower.find("server key") != std::string::npos)
        return CommandError::message("Der Hostschlüssel wurde nicht akzeptiert.");
    return CommandError::message(fmt::format("SSH-Fehler: {}", display_text));
}
