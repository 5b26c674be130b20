/*
 * Runs setup, unlock, password change and lock of the vault against an in-memory store and checks
 * both ends: the rows left in the meta table and the key held by a VaultState. A data key is
 * stored sealed under a key derived from the password with the parameters in vault.kdf, and a
 * check value is sealed under the data key itself. Setup writes these rows and the later calls
 * depend on them, so forget() between two steps forces the next unlock to work from the rows
 * alone. Failure cases compare a snapshot of the whole table, so a stray write to any row shows
 * up.
 */
#include "secure/byte_view.h"
#include "store_test_support.h"
#include "vault/kdf_params.h"
#include "vault/password_key.h"
#include "vault/password_wrap.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"
#include "vault/vault_lifecycle.h"
#include "vault/vault_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::string_view password = "richtig-und-lang";
// Serves as the associated data when a secret is sealed, so a blob opens only with the same id.
constexpr std::string_view credential_id = "01890a5d-ac96-774b-bcce-b302099a8057";

// SQLite gives each open of ":memory:" an empty database of its own, so a second store made inside
// a test shares no rows with the fixture's. Migration comes first because the meta table must
// exist before any row is read or set.
Store memory_store()
{
    return expect_ok(store_migrate(expect_ok(Db::open(":memory:"))));
}

// Takes a snapshot that can be compared with == before and after a call. The statement only
// supplies the keys; the values are fetched through store_meta_get.
std::map<std::string, std::vector<std::uint8_t>> meta_rows(Store& store)
{
    std::map<std::string, std::vector<std::uint8_t>> rows;
    auto statement = expect_ok(store.db().prepare("SELECT key, value FROM meta"));
    while (expect_ok(statement.step())) {
        auto const key = expect_ok(statement.column_text(0));
        rows[key] = expect_ok(store_meta_get(store, key)).value();
    }
    return rows;
}

// Copies the bytes so that they outlast a later forget(). Call it only while the state is
// unlocked: key() is null after a lock and is dereferenced here.
std::vector<std::uint8_t> key_copy(VaultState const& state)
{
    return { state.key()->bytes().begin(), state.key()->bytes().end() };
}

void set_meta_text(Store& store, std::string_view key, std::string_view text)
{
    expect_ok(store_meta_set(store, key, byte_view(text)));
}

// Makes the store fail a write of one meta key, as a full disk or a lock would.
void fail_meta_writes(Store& store, std::string_view key)
{
    // Two triggers cover both ways of writing a row, a new key and the replacement of an old one.
    // ABORT undoes only the failing statement and leaves an open transaction standing, so earlier
    // writes vanish only if the vault code rolls them back. The trigger names are fixed, which
    // allows one call per store.
    expect_ok(store.db().execute(
        fmt::format("CREATE TRIGGER fail_insert BEFORE INSERT ON meta WHEN NEW.key = '{0}' "
                    "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"
                    "CREATE TRIGGER fail_update BEFORE UPDATE ON meta WHEN NEW.key = '{0}' "
                    "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
            key)));
}

// GoogleTest builds a new fixture for each test, so no rows and no key carry over from one test to
// the next.
class VaultLifecycle : public testing::Test {
protected:
    Store store = memory_store();
    VaultState state;
};

} // namespace

TEST_F(VaultLifecycle, SetupWritesTheThreeEntriesAndUnlocks)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    ASSERT_TRUE(state.unlocked());

    auto rows = meta_rows(store);
    ASSERT_EQ(rows.size(), 3u);
    // A sealed blob is 40 bytes longer than its content, as the empty text in DecryptText shows:
    // 32 key bytes give 72, and 42 means a check text of 2 bytes. The row names are spelled out
    // instead of taken from the constants, so renaming a constant, which would cut off existing
    // vaults, fails here.
    EXPECT_EQ(rows.at("vault.wrapped_key").size(), 72u);
    EXPECT_EQ(rows.at("vault.verify").size(), 42u);
    auto const& kdf = rows.at("vault.kdf");
    auto const params
        = expect_ok(kdf_params_from_json({ reinterpret_cast<char const*>(kdf.data()), kdf.size() }));
    EXPECT_EQ(params.salt.size(), 16u);
    EXPECT_EQ((std::array { params.m_cost, params.t_cost, params.p_cost }), (std::array { 65536u, 3u, 1u }));

    // The installed key is the wrapped one and opens the check value.
    auto const unwrapped = expect_ok(vault_unwrap_with_password(store, password));
    EXPECT_TRUE(std::ranges::equal(unwrapped.bytes(), state.key()->bytes()));
    EXPECT_TRUE(open_blob(unwrapped, rows.at("vault.verify"), byte_view(verify_aad)));
}

TEST_F(VaultLifecycle, SecondSetupFailsAndKeepsTheFirstKey)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const first_key = key_copy(state);
    auto const rows = meta_rows(store);

    // Replacing the data key would make everything sealed under the first one unreadable, so a
    // second setup has to fail even with a different password.
    auto const again = vault_initialize(state, store, "ein-anderes-passwort");
    ASSERT_FALSE(again);
    EXPECT_EQ(core_error_text(again.error()), "Der Tresor ist bereits eingerichtet.");
    EXPECT_EQ(meta_rows(store), rows);
    EXPECT_EQ(key_copy(state), first_key);
}

TEST_F(VaultLifecycle, SetupOverwritesLeftoversButNotAWrappedKey)
{
    set_meta_text(store, meta_kdf, "leftover");
    set_meta_text(store, meta_verify, "leftover");
    // Only the wrapped key marks a vault as set up. Parameters or a check value without it are
    // replaced, and the unlock after forget() shows that the new rows fit together.
    ASSERT_TRUE(vault_initialize(state, store, password));
    state.forget();
    EXPECT_TRUE(vault_unlock_with_password(state, store, password));

    Store other = memory_store();
    // The content is no valid sealed key, yet setup refuses: the presence of the row is enough.
    set_meta_text(other, meta_wrapped_key, "anything");
    VaultState fresh;
    EXPECT_EQ(
        vault_initialize(fresh, other, password), std::unexpected(CoreError::vault_already_initialized()));
    EXPECT_FALSE(fresh.unlocked());
}

TEST_F(VaultLifecycle, WrongPasswordIsRecognisedByTheTagAndChangesNothing)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    state.forget();
    auto const rows = meta_rows(store);

    // The stored parameters are intact, so a key is derived from the wrong password as usual and
    // only opening the wrapped key reveals the mistake.
    auto const unlocked = vault_unlock_with_password(state, store, "falsches-passwort");
    ASSERT_FALSE(unlocked);
    EXPECT_EQ(core_error_text(unlocked.error()), "Falsches Master-Passwort.");
    EXPECT_FALSE(state.unlocked());
    EXPECT_EQ(meta_rows(store), rows);

    ASSERT_TRUE(vault_unlock_with_password(state, store, password));
}

TEST_F(VaultLifecycle, UnlockBeforeSetupAndDamagedEntries)
{
    // Without any rows the answer is that no vault exists, not that the password is wrong, so a
    // caller can tell the two apart.
    EXPECT_EQ(vault_unlock_with_password(state, store, password),
        std::unexpected(CoreError::vault_not_initialized()));

    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const rows = meta_rows(store);
    auto const kdf_text = [&] {
        auto const& kdf = rows.at("vault.kdf");
        return std::string(kdf.begin(), kdf.end());
    }();

    // Kind Invalid is a marker within this table, not an expected error: such a case must unwrap
    // successfully. The other kinds are compared with the returned error.
    struct Case {
        char const* label;
        std::string kdf;
        CoreError::Kind kind;
    };
    std::string with_extra_key = kdf_text;
    // Position 1 is just behind the opening brace, so the new pair comes first and its trailing
    // comma joins it to the existing ones.
    with_extra_key.insert(1, R"("note":"x",)");
    std::string without_salt = R"({"m_cost":65536,"t_cost":3,"p_cost":1})";
    std::string tiny_memory = kdf_text;
    // Only the digits change, so the salt and the other costs stay valid and the memory cost alone
    // decides. replace() throws when find() misses, so another default cost has to be carried over
    // to these three edits.
    tiny_memory.replace(tiny_memory.find("65536"), 5, "4");
    std::string huge_memory = kdf_text;
    // The largest 32-bit unsigned value still parses as a number, so the refusal is of kind Crypto
    // and not Json.
    huge_memory.replace(huge_memory.find("65536"), 5, "4294967295");
    std::string large_memory = kdf_text;
    large_memory.replace(large_memory.find("65536"), 5, "2097152");

    for (auto const& c : {
             Case { "extra key still unwraps", with_extra_key, CoreError::Kind::Invalid },
             Case { "missing salt", without_salt, CoreError::Kind::Json },
             Case { "memory cost 4", tiny_memory, CoreError::Kind::Crypto },
             Case { "crafted 4 TiB memory cost", huge_memory, CoreError::Kind::Crypto },
             Case { "restored 2 GiB memory cost", large_memory, CoreError::Kind::Crypto },
         }) {
        set_meta_text(store, meta_kdf, c.kdf);
        auto const before = meta_rows(store);
        auto const key = vault_unwrap_with_password(store, password);
        if (c.kind == CoreError::Kind::Invalid) {
            EXPECT_TRUE(key) << c.label;
        } else {
            ASSERT_FALSE(key) << c.label;
            EXPECT_EQ(key.error().kind(), c.kind) << c.label;
        }
        EXPECT_EQ(meta_rows(store), before) << c.label;
    }

    // A wrapped key of another length opens but is refused.
    set_meta_text(store, meta_kdf, kdf_text);
    auto const params = expect_ok(kdf_params_from_json(kdf_text));
    auto const password_key = expect_ok(derive_password_key(password, params));
    // The 31 bytes are sealed with the right password key and the right associated data, so the
    // blob opens and only the length check can refuse it. The parameters had to be restored first,
    // because the last case of the loop left a 2 GiB cost in the row.
    auto const short_key
        = expect_ok(seal_blob(password_key, std::vector<std::uint8_t>(31), byte_view(wrapped_key_aad)));
    expect_ok(store_meta_set(store, meta_wrapped_key, short_key));
    auto const refused = vault_unwrap_with_password(store, password);
    ASSERT_FALSE(refused);
    EXPECT_EQ(core_error_text(refused.error()), "Verschlüsselungsfehler: Ungültige Schlüssellänge");
}

TEST_F(VaultLifecycle, PasswordChangeKeepsEverySealedSecretReadable)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const data_key = key_copy(state);
    auto const secret = expect_ok(vault_encrypt(state, "server-passwort", credential_id));
    auto const passphrase = expect_ok(vault_encrypt(state, "schlüssel-satz", passphrase_aad(credential_id)));
    auto const verify_before = meta_rows(store).at("vault.verify");
    auto const kdf_before = meta_rows(store).at("vault.kdf");

    // The change has to work on a locked vault too: the old password alone must be enough to get
    // the data key from the wrapped row.
    state.forget();
    ASSERT_TRUE(vault_rewrap_key(state, store, password, password)); // the same password gets a new salt
    EXPECT_NE(meta_rows(store).at("vault.kdf"), kdf_before);
    ASSERT_TRUE(vault_rewrap_key(state, store, password, "das-neue-passwort"));
    EXPECT_TRUE(state.unlocked()) << "a password change unlocks";
    EXPECT_EQ(key_copy(state), data_key);
    // The check value is sealed under the data key, which stays the same, so its row must not
    // change by a byte.
    EXPECT_EQ(meta_rows(store).at("vault.verify"), verify_before);

    state.forget();
    EXPECT_EQ(
        vault_unlock_with_password(state, store, password), std::unexpected(CoreError::wrong_password()));
    ASSERT_TRUE(vault_unlock_with_password(state, store, "das-neue-passwort"));
    EXPECT_EQ(expect_ok(vault_decrypt_text(state, secret, credential_id)).view(), "server-passwort");
    EXPECT_EQ(expect_ok(vault_decrypt_text(state, passphrase, passphrase_aad(credential_id))).view(),
        "schlüssel-satz");

    // The remembered key is the data key, so it still unlocks.
    state.forget();
    EXPECT_TRUE(vault_unlock_with_key(state, store, data_key));
}

TEST_F(VaultLifecycle, PasswordChangeWithWrongOldPasswordChangesNothing)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    state.forget();
    auto const rows = meta_rows(store);
    EXPECT_EQ(vault_rewrap_key(state, store, "falsches-passwort", "das-neue-passwort"),
        std::unexpected(CoreError::wrong_password()));
    EXPECT_FALSE(state.unlocked());
    EXPECT_EQ(meta_rows(store), rows);
}

// A failure between the writes must never leave parameters that belong to no wrapped key.
TEST_F(VaultLifecycle, WritesOfSetupAndChangeStandOrFallTogether)
{
    // Neither round blocks vault.kdf, so an empty table shows that parameters already written are
    // taken back along with the rest.
    for (auto const failing : { meta_wrapped_key, meta_verify }) {
        Store fresh = memory_store();
        fail_meta_writes(fresh, failing);
        VaultState fresh_state;
        auto const setup = vault_initialize(fresh_state, fresh, password);
        ASSERT_FALSE(setup) << failing;
        EXPECT_EQ(setup.error().kind(), CoreError::Kind::Db);
        EXPECT_TRUE(meta_rows(fresh).empty()) << failing;
        EXPECT_FALSE(fresh_state.unlocked());
    }

    ASSERT_TRUE(vault_initialize(state, store, password));
    state.forget();
    auto const rows = meta_rows(store);
    // New parameters beside the old wrapped key would make even the correct old password derive a
    // key that does not fit. A failed write of the wrapped key must therefore undo the new
    // parameters as well.
    fail_meta_writes(store, meta_wrapped_key);
    auto const changed = vault_rewrap_key(state, store, password, "das-neue-passwort");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().kind(), CoreError::Kind::Db);
    EXPECT_FALSE(state.unlocked());
    EXPECT_EQ(meta_rows(store), rows);
    // The triggers are still installed, so this also shows that unlocking does not write the
    // wrapped key.
    EXPECT_TRUE(vault_unlock_with_password(state, store, password));
}

TEST_F(VaultLifecycle, UnlockWithKey)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const data_key = key_copy(state);
    state.forget();

    // This key has the right length, so it is the check value in the store that exposes it.
    auto const other_key = SecretKey::random();
    EXPECT_EQ(
        vault_unlock_with_key(state, store, other_key.bytes()), std::unexpected(CoreError::wrong_password()));
    EXPECT_FALSE(state.unlocked());

    Store empty = memory_store();
    // Unlike the password path, unlocking with a key answers wrong_password when the store holds
    // no vault, and also when only the check value is absent.
    EXPECT_EQ(vault_unlock_with_key(state, empty, data_key), std::unexpected(CoreError::wrong_password()));
    set_meta_text(empty, meta_wrapped_key, "present");
    EXPECT_EQ(vault_unlock_with_key(state, empty, data_key), std::unexpected(CoreError::wrong_password()))
        << "no check value";

    ASSERT_TRUE(vault_unlock_with_key(state, store, data_key));
    EXPECT_EQ(key_copy(state), data_key);

    // Wrong lengths are refused before the store is read: a broken store would otherwise answer Db.
    expect_ok(store.db().execute("DROP TABLE meta"));
    auto longer = data_key;
    longer.push_back(0);
    for (auto const& key : { std::vector(data_key.begin(), data_key.end() - 1), longer })
        EXPECT_EQ(vault_unlock_with_key(state, store, key), std::unexpected(CoreError::wrong_password()));
    auto const broken = vault_unlock_with_key(state, store, data_key);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), CoreError::Kind::Db);
    EXPECT_EQ(key_copy(state), data_key) << "failures leave the state as it was";
}

TEST_F(VaultLifecycle, LockWipesTheKeyInPlace)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const blob = expect_ok(vault_encrypt(state, "geheim", credential_id));
    // Fetched before the lock because key() returns null afterwards. It lets the test look at the
    // same 32 bytes again and see them zeroed, not just a cleared pointer.
    std::uint8_t const* key_bytes = state.key()->bytes().data();

    vault_forget_key(state);
    // Locking a vault that is already locked must do no harm.
    vault_forget_key(state);
    EXPECT_FALSE(state.unlocked());
    EXPECT_EQ(state.key(), nullptr);
    EXPECT_TRUE(std::all_of(key_bytes, key_bytes + 32, [](auto b) { return b == 0; }));
    EXPECT_EQ(vault_decrypt_text(state, blob, credential_id), std::unexpected(CoreError::vault_locked()));
    EXPECT_EQ(vault_encrypt(state, "geheim", credential_id), std::unexpected(CoreError::vault_locked()));
}

TEST_F(VaultLifecycle, DecryptText)
{
    ASSERT_TRUE(vault_initialize(state, store, password));
    auto const empty = expect_ok(vault_encrypt(state, "", credential_id));
    EXPECT_EQ(empty.size(), 40u);
    EXPECT_TRUE(expect_ok(vault_decrypt_text(state, empty, credential_id)).empty());

    auto const blob = expect_ok(vault_encrypt(state, "geheim", credential_id));
    // Another id, another purpose for the same id, and a blob one byte short of the 40-byte
    // minimum. All three give the same message, which does not tell why opening failed.
    for (auto const& [sealed, aad] :
        { std::pair { blob, std::string("01890a5d-ac96-774b-bcce-b302099a8058") },
            std::pair { blob, passphrase_aad(credential_id) },
            std::pair { std::vector<std::uint8_t>(39), std::string(credential_id) } }) {
        auto const opened = vault_decrypt_text(state, sealed, aad);
        ASSERT_FALSE(opened);
        EXPECT_EQ(core_error_text(opened.error()),
            "Verschlüsselungsfehler: Geheimnis konnte nicht entschlüsselt werden");
    }

    for (std::string_view const bad : { "\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80" }) {
        // Sealed directly with the data key, so the blob opens and only the text check can refuse
        // it. The inputs are a byte that never occurs in UTF-8, a cut-off two-byte sequence, the
        // surrogate U+D800, an overlong slash and U+110000, one past the last code point.
        auto const sealed = expect_ok(seal_blob(*state.key(), byte_view(bad), byte_view(credential_id)));
        auto const opened = vault_decrypt_text(state, sealed, credential_id);
        ASSERT_FALSE(opened);
        EXPECT_EQ(core_error_text(opened.error()), "Verschlüsselungsfehler: Ungültiger Text");
    }
    auto const text = expect_ok(vault_encrypt(state, "ä€𝄞", credential_id));
    EXPECT_EQ(expect_ok(vault_decrypt_text(state, text, credential_id)).view(), "ä€𝄞");
}
