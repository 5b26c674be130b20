/*
 * Accepts a new password by counting code points: eight "ä" (16 bytes) pass, seven (14 bytes) do
 * not.
 */
#include "vault/password_rules.h"

#include "text/unicode_text.h"

namespace {

constexpr std::size_t min_password_code_points = 8;

} // namespace

Result<void> vault_check_new_password(std::string_view password)
{
    if (code_point_count(password) < min_password_code_points)
        return std::unexpected(CoreError::invalid("Das Master-Passwort muss mindestens 8 Zeichen haben."));
    return {};
}
