/*
 * Checks how a typed login and a stored one become the login of a session, first as a pure merge
 * table and then through resolve_session on saved records. Rows are written in plain strings;
 * small helpers turn them into the secret-carrying types on the way in and back into text for
 * comparison. The fixture opens a vault and saves one tenant before each test, and the tests then
 * save credentials before the connections that refer to them by id.
 */
#include "command_test_support.h"

#include "fixtures/row_label.h"

#include "db/statement.h"
#include "state/session_target.h"

#include <nlohmann/json.hpp>

namespace {

using row_label::PrintTo;

// A plain-text counterpart of SessionLogin, so that expected rows can be literals and the
// defaulted operator compares them field by field.
struct Login {
    std::string username;
    std::optional<std::string> password;
    std::optional<std::string> passphrase;
    CredentialKind kind = CredentialKind::Password;

    bool operator==(Login const&) const = default;
};

// Keeps the difference between no secret and an empty one: nullopt stays nullopt, while an empty
// string still becomes a secret that is present.
std::optional<SecretString> secret_of(std::optional<std::string> const& text)
{
    if (!text)
        return std::nullopt;
    return SecretString(*text);
}

std::optional<std::string> text_of(std::optional<SecretString> const& secret)
{
    if (!secret)
        return std::nullopt;
    // Copies the characters out, so the text does not depend on how long the secret lives.
    return std::string(secret->view());
}

std::optional<Login> plain(std::optional<SessionLogin> const& login)
{
    if (!login)
        return std::nullopt;
    return Login { login->username, text_of(login->password), text_of(login->passphrase), login->kind };
}

std::optional<SessionLogin> stored_login(std::optional<Login> const& login)
{
    if (!login)
        return std::nullopt;
    return SessionLogin { login->username, secret_of(login->password), secret_of(login->passphrase),
        login->kind };
}

// Has no kind, unlike Login: the kind of the result comes out of the merge.
struct Typed {
    std::string username;
    std::optional<std::string> password;
    std::optional<std::string> passphrase;
};

std::optional<LoginOverride> typed_login(std::optional<Typed> const& typed)
{
    if (!typed)
        return std::nullopt;
    // A Typed value with no password and an empty name still gives an override. Only nullopt means
    // that nothing was typed, and the merge table treats the two differently.
    LoginOverride login;
    login.username = typed->username;
    login.password = secret_of(typed->password);
    login.passphrase = secret_of(typed->passphrase);
    return login;
}

constexpr auto Key = CredentialKind::Key;
constexpr auto Password = CredentialKind::Password;

struct MergeCase {
    char const* label;
    std::optional<Typed> typed;
    std::optional<Login> stored;
    std::optional<Login> result;
};
class MergeLogin : public testing::TestWithParam<MergeCase> { };

TEST_P(MergeLogin, FollowsTheMergeTable)
{
    EXPECT_EQ(plain(merge_login(stored_login(GetParam().stored), typed_login(GetParam().typed))),
        GetParam().result);
}

Login const stored_password { "stored", "pw", std::nullopt, Password };
Login const stored_key { "keyuser", "KEY", "stored-phrase", Key };

// A typed password wins outright: the stored key and even a typed passphrase are left out. Without
// a typed password a stored key is kept, but its passphrase is taken from the typed login alone,
// so "stored-phrase" disappears. An empty typed name falls back to the stored one only when a key
// is completed: with stored_key it becomes "keyuser", with stored_password it stays empty and the
// password is dropped. The last row shows that the kind decides this, not the presence of key
// text.
INSTANTIATE_TEST_SUITE_P(All, MergeLogin,
    testing::Values(MergeCase { "nothing", std::nullopt, std::nullopt, std::nullopt },
        MergeCase { "stored_only", std::nullopt, stored_key, stored_key },
        MergeCase { "typed_password_replaces_a_key", Typed { "u", "typed", "discarded" }, stored_key,
            Login { "u", "typed", std::nullopt, Password } },
        MergeCase { "typed_name_without_stored", Typed { "u", std::nullopt, std::nullopt }, std::nullopt,
            Login { "u", std::nullopt, std::nullopt, Password } },
        MergeCase { "typed_name_drops_a_stored_password", Typed { "", std::nullopt, std::nullopt },
            stored_password, Login { "", std::nullopt, std::nullopt, Password } },
        MergeCase { "empty_typed_name_completes_a_key", Typed { "", std::nullopt, std::nullopt }, stored_key,
            Login { "keyuser", "KEY", std::nullopt, Key } },
        MergeCase { "typed_name_and_passphrase_complete_a_key", Typed { "me", std::nullopt, "mine" },
            stored_key, Login { "me", "KEY", "mine", Key } },
        MergeCase { "key_credential_without_key_text", Typed { "", std::nullopt, std::nullopt },
            Login { "keyuser", std::nullopt, std::nullopt, Key },
            Login { "keyuser", std::nullopt, std::nullopt, Key } }),
    [](auto const& info) { return std::string(info.param.label); });

// The resolver against a real store and vault, with records saved through the commands.
class ResolveSession : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // vault.
        ASSERT_EQ(call("vault_setup", R"({"password":"ein-langes-passwort","remember":false})"), "null");
        tenant = id_of(call("tenant_save", R"({"tenant":{"name":"Kunde"}})"));
    }

    // Returns a value, so it cannot use the ASSERT macros and reports a wrong reply with EXPECT. A
    // JSON reply that is not an object then makes value() throw; an object without an id gives an
    // empty string.
    static std::string id_of(std::string const& reply)
    {
        auto const value = nlohmann::json::parse(reply);
        EXPECT_TRUE(value.is_object()) << reply;
        return value.value("id", "");
    }

    // Both arguments are raw JSON text. fields goes inside the credential object, while
    // secret_args goes beside it and must bring its own leading comma, as in
    // {"credential":{"name":"A","kind":"password"},"secret":"eins"}.
    std::string save_credential(std::string const& fields, std::string const& secret_args)
    {
        return id_of(call("credential_save", "{\"credential\":{" + fields + "}" + secret_args + "}"));
    }

    std::string save_connection(std::optional<std::string> const& credential)
    {
        nlohmann::json connection { { "tenantId", tenant }, { "name", "Ziel" }, { "protocol", "ssh" },
            { "host", "h" } };
        // Without a credential the field is left out altogether; it is not sent as null or as an
        // empty id.
        if (credential)
            connection["credentialId"] = *credential;
        return id_of(call("connection_save", nlohmann::json { { "connection", connection } }.dump()));
    }

    // Changes rows behind the commands' back. The store access is a local, so it is gone before
    // the caller resolves anything. A failed ASSERT leaves only this helper, and the calling test
    // runs on.
    void run_sql(std::string_view sql, std::string const& first, std::string const& second = {})
    {
        auto access = app_->state().lock_store();
        auto statement = access.store.db().prepare(sql);
        ASSERT_TRUE(statement);
        ASSERT_TRUE(statement->bind(1, first));
        // A statement with one parameter leaves second empty, and then ?2 is not bound.
        if (!second.empty()) {
            ASSERT_TRUE(statement->bind(2, second));
        }
        ASSERT_TRUE(statement->run());
    }

    Result<ResolvedSession> resolve(std::string const& connection, std::optional<Typed> typed = std::nullopt)
    {
        return resolve_session(app_->state(), connection, typed_login(typed));
    }

    std::string tenant;
};

} // namespace

TEST_F(ResolveSession, OpensTheStoredKeyAndCompletesItWithTheTypedLogin)
{
    auto const key = save_credential(R"("name":"K","username":"ops","kind":"key")",
        R"(,"secret":"-----BEGIN KEY-----","passphrase":"phrase")");
    auto const connection = save_connection(key);

    auto stored = resolve(connection);
    ASSERT_TRUE(stored) << core_error_text(stored.error());
    EXPECT_EQ(stored->connection.id, connection);
    EXPECT_EQ(plain(stored->login), (Login { "ops", "-----BEGIN KEY-----", "phrase", Key }));

    // An empty typed login still counts as typed: the name and key come from the store, but the
    // stored passphrase is not carried over.
    auto completed = resolve(connection, Typed { "", std::nullopt, std::nullopt });
    ASSERT_TRUE(completed);
    EXPECT_EQ(plain(completed->login), (Login { "ops", "-----BEGIN KEY-----", std::nullopt, Key }));
}

TEST_F(ResolveSession, TreatsAMissingOrDeletedCredentialAsNoStoredLogin)
{
    auto const bare = save_connection(std::nullopt);
    auto none = resolve(bare);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->login);
    auto typed = resolve(bare, Typed { "u", "p", std::nullopt });
    ASSERT_TRUE(typed);
    EXPECT_EQ(plain(typed->login), (Login { "u", "p", std::nullopt, Password }));

    auto const gone = save_credential(R"("name":"P","username":"x","kind":"password")", R"(,"secret":"pw")");
    auto const connection = save_connection(gone);
    // The connection keeps the id of the credential, which is now marked as deleted. Resolving
    // must succeed without a login instead of reporting an error.
    run_sql("UPDATE credential SET deleted_at = 1 WHERE id = ?1", gone);
    auto deleted = resolve(connection);
    ASSERT_TRUE(deleted) << core_error_text(deleted.error());
    EXPECT_FALSE(deleted->login);
}

TEST_F(ResolveSession, FailsWhileLockedOnAnUnknownConnectionAndOnASecretOfAnotherCredential)
{
    // Both credentials get a secret, so the bytes copied below are validly sealed, just for the
    // other id.
    auto const first = save_credential(R"("name":"A","kind":"password")", R"(,"secret":"eins")");
    auto const second = save_credential(R"("name":"B","kind":"password")", R"(,"secret":"zwei")");
    auto const connection = save_connection(second);

    auto unknown = resolve("fehlt");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(core_error_text(unknown.error()), "Nicht gefunden: Verbindung fehlt");

    // Sealed bytes are bound to their credential id; copied ones do not open.
    run_sql("UPDATE credential SET secret = (SELECT secret FROM credential WHERE id = ?1) WHERE id = ?2",
        first, second);
    auto moved = resolve(connection);
    ASSERT_FALSE(moved);
    EXPECT_EQ(core_error_text(moved.error()),
        "Verschlüsselungsfehler: Geheimnis konnte nicht entschlüsselt werden");

    ASSERT_EQ(call("vault_lock"), "null");
    // The lock comes last because the earlier steps need an open vault. Even a typed name and
    // password do not get past it, and the lock is reported rather than the moved secret that
    // would not open.
    auto locked = resolve(connection, Typed { "u", "p", std::nullopt });
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), CoreError::vault_locked());
}
