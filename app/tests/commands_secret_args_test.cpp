/*
 * Sends wrongly typed secrets to the vault and credential commands and checks that the refusal
 * gives the key, the command and the JSON type but not the value. Number arguments elsewhere do
 * quote the value they refuse, so a secret read by such a reader would end up in the error text.
 * Each row is a full call, from JSON arguments to JSON reply.
 */
#include "command_test_support.h"

#include "fixtures/row_label.h"

namespace {

using row_label::PrintTo;

struct SecretCase {
    char const* label;
    char const* cmd;
    char const* args;
    // Without the leading "invalid args ", which the test puts in front.
    char const* error;
};

// The real catalogue: each row sends a secret of the wrong type, which the reply names by type only.
class SecretArgs : public CommandFixture, public testing::WithParamInterface<SecretCase> { };

} // namespace

TEST_P(SecretArgs, NamesTheTypeOnly)
{
    auto const& row = GetParam();
    // Held as a JSON string so that dump adds the quotes and escapes that the reply has.
    nlohmann::json const expected = std::string("invalid args ") + row.error;
    EXPECT_EQ(call(row.cmd, row.args), expected.dump());
}

// The arguments ahead of the bad one are valid, so that reading gets as far as the secret under
// test. -20251216 must come back as a mere integer, with neither sign nor digits. Null is refused
// for the vault password, but in the last row a null secret is accepted and the refusal falls on
// the passphrase that follows.
INSTANTIATE_TEST_SUITE_P(All, SecretArgs,
    testing::Values(SecretCase { "setup_integer", "vault_setup", R"({"password":5,"remember":false})",
                        "`password` for command `vault_setup`: invalid type: integer, expected a string" },
        SecretCase { "setup_negative", "vault_setup", R"({"password":-20251216,"remember":false})",
            "`password` for command `vault_setup`: invalid type: integer, expected a string" },
        SecretCase { "unlock_boolean", "vault_unlock", R"({"password":true,"remember":false})",
            "`password` for command `vault_unlock`: invalid type: boolean, expected a string" },
        SecretCase { "unlock_float", "vault_unlock", R"({"password":1234.5,"remember":false})",
            "`password` for command `vault_unlock`: invalid type: floating point, expected a string" },
        SecretCase { "unlock_null", "vault_unlock", R"({"password":null,"remember":false})",
            "`password` for command `vault_unlock`: invalid type: null, expected a string" },
        SecretCase { "old_password_sequence", "vault_change_password",
            R"({"oldPassword":["alt",1],"newPassword":"neu-und-lang"})",
            "`oldPassword` for command `vault_change_password`: invalid type: sequence, expected a string" },
        SecretCase { "new_password_map", "vault_change_password",
            R"({"oldPassword":"alt-und-lang","newPassword":{"neu":1}})",
            "`newPassword` for command `vault_change_password`: invalid type: map, expected a string" },
        SecretCase { "secret_integer", "credential_save",
            R"({"credential":{"id":"","name":"A","kind":"password"},"secret":7})",
            "`secret` for command `credential_save`: invalid type: integer, expected a string" },
        SecretCase { "passphrase_boolean", "credential_save",
            R"({"credential":{"id":"","name":"A","kind":"password"},"secret":null,"passphrase":false})",
            "`passphrase` for command `credential_save`: invalid type: boolean, expected a string" }),
    [](auto const& info) { return std::string(info.param.label); });
