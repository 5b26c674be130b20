/*
 * Checks that a new master password is measured in code points, neither in bytes nor in UTF-16
 * units: seven umlauts fill 14 bytes and are still refused.
 */
#include "vault/password_rules.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

using row_label::PrintTo;

// The label becomes part of the test's name through the generator at the end, so it must be unique
// and, as GoogleTest demands, consist of letters, digits and underscores only.
struct PasswordCase {
    char const* label;
    std::string_view password;
    bool ok;
};
class NewMasterPassword : public testing::TestWithParam<PasswordCase> { };

TEST_P(NewMasterPassword, NeedsEightCodePoints)
{
    auto const checked = vault_check_new_password(GetParam().password);
    if (GetParam().ok) {
        EXPECT_TRUE(checked);
        return;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(core_error_text(checked.error()), "Das Master-Passwort muss mindestens 8 Zeichen haben.");
}

INSTANTIATE_TEST_SUITE_P(All, NewMasterPassword,
    testing::Values(PasswordCase { "empty", "", false }, PasswordCase { "seven_ascii", "1234567", false },
        PasswordCase { "eight_ascii", "12345678", true },
        PasswordCase { "eight_umlauts_sixteen_bytes", "ääääääää", true },
        PasswordCase { "seven_umlauts_fourteen_bytes", "äääääää", false },
        // Eight UTF-16 units but four code points.
        PasswordCase { "four_outside_bmp", "𝄞𝄞𝄞𝄞", false },
        PasswordCase { "eight_outside_bmp", "𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞", true },
        PasswordCase { "blanks_count", "        ", true }),
    [](auto const& info) { return std::string(info.param.label); });
