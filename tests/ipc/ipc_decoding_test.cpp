/*
 * Sends a running harness process commands whose arguments or names it must refuse and compares
 * the error text whole, then shows which odd payloads it accepts. A table row goes out as raw JSON
 * text, and its reply is checked for `ok` and `error`. The rows share one harness and one
 * directory, made before the first row and released after the last, so a row must leave nothing
 * behind that another could notice. The accepting test starts a harness of its own, because it
 * sets up a vault.
 */
#include "ipc_support.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using row_label::PrintTo;

// One refused request. The label becomes part of the test's name, so it must be unique in the
// table and made of letters, digits and underscores.
struct DecodeCase {
    char const* label;
    char const* cmd;
    // Raw JSON text, so a key can be given twice; nullptr sends no args at all.
    char const* args;
    // Compared as a whole, so one changed blank or quote in the reply fails the row.
    char const* error;
};

class IpcDecoding : public testing::TestWithParam<DecodeCase> {
protected:
    // One harness for the whole table: a failed decoding changes nothing.
    static void SetUpTestSuite()
    {
        // The directory comes first, because the harness is started on its path.
        s_dir = std::make_unique<TempDir>();
        s_ipc = std::make_unique<IpcProcess>(s_dir->path());
    }
    static void TearDownTestSuite()
    {
        // Reverse order: the process object goes before the directory it was given.
        s_ipc.reset();
        s_dir.reset();
    }

    // Static because googletest builds a new fixture object for each row, while these two must
    // outlive it.
    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::unique_ptr<IpcProcess> s_ipc;
};

TEST_P(IpcDecoding, RepliesTheExactText)
{
    auto const& row = GetParam();
    // A row whose args are nullptr goes out with the JSON text `null` as its payload.
    auto const line
        = s_ipc->reply(row.args ? s_ipc->send_raw(row.cmd, row.args) : s_ipc->send_raw(row.cmd, "null"));
    EXPECT_EQ(line["ok"], false);
    EXPECT_EQ(line["error"], row.error);
}

// The text names the first parameter that fails: `{}` for credential_copy_private reports `id` and
// nothing further. A payload that is no object counts as one without keys, so `[1,2]` and `null`
// give the same missing-key text as `{}`. 65536 is one more than a u16 holds. Command names must
// match exactly: `tree_load ` keeps its blank, which with the one before `not found` makes the two
// blanks in the expected text.
INSTANTIATE_TEST_SUITE_P(All, IpcDecoding,
    testing::Values(DecodeCase { "missing_key", "vault_setup", R"({"password":"geheim-genug"})",
                        "invalid args `remember` for command `vault_setup`: command vault_setup missing "
                        "required key remember" },
        DecodeCase { "first_failing_parameter_wins", "credential_copy_private", "{}",
            "invalid args `id` for command `credential_copy_private`: command credential_copy_private "
            "missing "
            "required key id" },
        DecodeCase { "payload_not_an_object", "tenant_delete", "[1,2]",
            "invalid args `id` for command `tenant_delete`: command tenant_delete missing required key id" },
        DecodeCase { "no_payload", "credential_reveal", nullptr,
            "invalid args `id` for command `credential_reveal`: command credential_reveal missing required "
            "key id" },
        DecodeCase { "device_page_focus_without_its_session", "web_focus", "{}",
            "invalid args `sessionId` for command `web_focus`: command web_focus missing required key "
            "sessionId" },
        DecodeCase { "device_page_focus_of_a_number", "web_focus", R"({"sessionId":7})",
            "invalid args `sessionId` for command `web_focus`: invalid type: integer `7`, expected a "
            "string" },
        DecodeCase { "integer_for_text", "vault_setup", R"({"password":5,"remember":true})",
            "invalid args `password` for command `vault_setup`: invalid type: integer, expected a string" },
        DecodeCase { "text_for_bool", "vault_setup", R"({"password":"geheim-genug","remember":"yes"})",
            "invalid args `remember` for command `vault_setup`: invalid type: string \"yes\", expected a "
            "boolean" },
        DecodeCase { "null_for_bool", "vault_set_remember", R"({"enabled":null})",
            "invalid args `enabled` for command `vault_set_remember`: invalid type: null, expected a "
            "boolean" },
        DecodeCase { "float_for_text", "resolve_credential", R"({"connectionId":80.5})",
            "invalid args `connectionId` for command `resolve_credential`: invalid type: floating point "
            "`80.5`, "
            "expected a string" },
        DecodeCase { "optional_text_of_wrong_type", "credential_save",
            R"({"credential":{"id":"","name":"A","kind":"password"},"secret":7})",
            "invalid args `secret` for command `credential_save`: invalid type: integer, expected a string" },
        DecodeCase { "record_of_wrong_type", "tenant_save", R"({"tenant":"x"})",
            "invalid args `tenant` for command `tenant_save`: invalid type: string \"x\", expected struct "
            "Tenant" },
        DecodeCase { "record_field_given_twice", "tenant_save",
            R"({"tenant":{"id":"","name":"A","name":"B"}})",
            "invalid args `tenant` for command `tenant_save`: duplicate field `name`" },
        DecodeCase { "unknown_variant", "connection_save",
            R"({"connection":{"id":"","tenantId":"t","name":"A","protocol":"ftp"}})",
            "invalid args `connection` for command `connection_save`: unknown variant `ftp`, expected one of "
            "`ssh`, `sftp`, `rdp`, `vnc`, `telnet`, `serial`, `web`" },
        DecodeCase { "port_out_of_range", "connection_save",
            R"({"connection":{"id":"","tenantId":"t","name":"A","protocol":"ssh","port":65536}})",
            "invalid args `connection` for command `connection_save`: invalid value: integer `65536`, "
            "expected u16" },
        DecodeCase { "name_in_other_case", "Tree_load", "{}", "Command Tree_load not found" },
        DecodeCase { "name_with_trailing_blank", "tree_load ", "{}", "Command tree_load  not found" },
        DecodeCase { "empty_name", "", "{}", "Command  not found" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(IpcDecodingAccepts, AnyPayloadForCommandsWithoutArgumentsAndIgnoresExtraKeys)
{
    TempDir dir;
    IpcProcess ipc(dir.path());
    set_up_vault(ipc);
    // tree_load takes no arguments, so an array or a bare string in their place must not make it
    // fail.
    EXPECT_TRUE(ipc.call_raw("tree_load", "[1]").is_object());
    EXPECT_TRUE(ipc.call_raw("tree_load", "\"text\"").is_object());
    EXPECT_TRUE(ipc.call_raw("vault_status", R"({"unused":1})").is_object());
    EXPECT_TRUE(ipc.call_raw("window_accent_border", "{}").is_null());
    // `id` is decoded and `extra` passed over. This test saved no tenant `x`, and the reply is
    // null all the same.
    EXPECT_TRUE(ipc.call_raw("tenant_delete", R"({"id":"x","extra":[1,2]})").is_null());
}

} // namespace
