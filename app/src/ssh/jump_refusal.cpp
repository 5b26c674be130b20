/*
 * Turns libssh's message about a refused channel into a German reason. It cuts out the numeric
 * code and the server's description, then tries the description as a resolver message and as a
 * system error. Only when neither fits does the code supply the sentence.
 */
#include "ssh/jump_refusal.h"

#include "error/errno_text.h"
#include "net/resolver_error_text.h"

#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <libssh/ssh2.h>

namespace {

std::string code_meaning(std::uint32_t code)
{
    switch (code) {
    case SSH2_OPEN_ADMINISTRATIVELY_PROHIBITED:
        return "Der Jump-Host lässt keine Weiterleitung zu";
    case SSH2_OPEN_CONNECT_FAILED:
        return "Der Jump-Host konnte keine Verbindung herstellen";
    case SSH2_OPEN_UNKNOWN_CHANNEL_TYPE:
        return "Der Jump-Host kennt diese Art der Weiterleitung nicht";
    case SSH2_OPEN_RESOURCE_SHORTAGE:
        return "Dem Jump-Host fehlen die Mittel für die Weiterleitung";
    // Servers may send codes outside the standard four, so the number itself is shown.
    default:
        return fmt::format("Der Jump-Host hat die Weiterleitung abgelehnt (Code {})", code);
    }
}

} // namespace

std::optional<std::string> jump_refusal_reason(std::string_view libssh_error)
{
    constexpr std::string_view marker = " error (";
    auto const at = libssh_error.rfind(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const rest = libssh_error.substr(at + marker.size());
    std::uint32_t code = 0;
    auto const [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    // Digits must come first and a closing bracket right after them: "2) Name" gives 2, while
    // "2x)", ")" and a number beyond 32 bits give none.
    if (failed != std::errc {} || end == rest.data() || end == rest.data() + rest.size() || *end != ')')
        return std::nullopt;
    // Skips the bracket; for "2) Name or service not known" the description starts at "Name" once
    // the space is gone.
    auto description = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
    if (description.starts_with(' '))
        description.remove_prefix(1);
    if (auto resolver = resolver_text_of_message(description))
        return resolver;
    if (auto system = errno_text_of_description(description))
        return system;
    // Without a description there is nothing to quote.
    if (description.empty())
        return code_meaning(code);
    return fmt::format("{} (Meldung des Servers: „{}“)", code_meaning(code), description);
}
