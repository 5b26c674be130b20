#include "ssh/ssh_connection.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

CommandError ssh_error_text(std::string_view display_text)
{
    std::string lower(display_text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("unknown key") != std::string::npos || lower.find("server key") != std::string::npos)
        return CommandError::message("Der Hostschlüssel wurde nicht akzeptiert.");
    return CommandError::message(fmt::format("SSH-Fehler: {}", display_text));
}
