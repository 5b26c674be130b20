/*
 * Turns one CoreError into its three readings: the German text for the user, the debug form and
 * the text of an underlying error. Each is chosen by the error's kind alone, so a new kind has to
 * be fitted into the switches here and into the name table.
 */
#include "error/core_error.h"

#include "error/errno_text.h"
#include "text/debug_quote.h"

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace {

// Indexed by the numeric value of Kind, so order and count must match the enum: NotFound is 8 and
// finds the ninth name.
constexpr std::array<std::string_view, 10> variant_names = {
    "Db",
    "Json",
    "Io",
    "VaultLocked",
    "VaultNotInitialized",
    "VaultAlreadyInitialized",
    "WrongPassword",
    "Crypto",
    "NotFound",
    "Invalid",
};

bool has_payload(CoreError::Kind kind)
{
    switch (kind) {
    case CoreError::Kind::VaultLocked:
    case CoreError::Kind::VaultNotInitialized:
    case CoreError::Kind::VaultAlreadyInitialized:
    case CoreError::Kind::WrongPassword:
        return false;
    default:
        return true;
    }
}

} // namespace

CoreError CoreError::io_from_errno(int error_number)
{
    return io(errno_text(error_number));
}

std::string core_error_text(CoreError const& error)
{
    switch (error.kind()) {
    case CoreError::Kind::Db:
        return fmt::format("Datenbankfehler: {}", error.detail());
    case CoreError::Kind::Json:
        return fmt::format("Ungültige Daten: {}", error.detail());
    case CoreError::Kind::Io:
        return fmt::format("Ein-/Ausgabefehler: {}", error.detail());
    case CoreError::Kind::VaultLocked:
        return "Der Tresor ist gesperrt.";
    case CoreError::Kind::VaultNotInitialized:
        return "Der Tresor ist noch nicht eingerichtet.";
    case CoreError::Kind::VaultAlreadyInitialized:
        return "Der Tresor ist bereits eingerichtet.";
    case CoreError::Kind::WrongPassword:
        return "Falsches Master-Passwort.";
    case CoreError::Kind::Crypto:
        return fmt::format("Verschlüsselungsfehler: {}", error.detail());
    case CoreError::Kind::NotFound:
        return fmt::format("Nicht gefunden: {}", error.detail());
    case CoreError::Kind::Invalid:
        return error.detail();
    }
    // Reached only by a value outside the enum. The switch has no default, so the compiler can
    // warn when a new kind lacks its text.
    return error.detail();
}

std::string core_error_debug(CoreError const& error)
{
    auto name = std::string(variant_names[static_cast<size_t>(error.kind())]);
    // Kinds without a payload print as the bare name, with no empty parentheses after it.
    if (!has_payload(error.kind()))
        return name;
    return fmt::format("{}({})", name, debug_quote(error.detail()));
}

std::optional<std::string> core_error_source(CoreError const& error)
{
    switch (error.kind()) {
    // For these three kinds the detail is the foreign text itself; Crypto, NotFound and Invalid
    // have no error beneath them.
    case CoreError::Kind::Db:
    case CoreError::Kind::Json:
    case CoreError::Kind::Io:
        return error.detail();
    default:
        return std::nullopt;
    }
}
