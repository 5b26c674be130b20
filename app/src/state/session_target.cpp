#include "state/session_target.h"

#include "inventory/inventory.h"
#include "vault/vault_constants.h"
#include "vault/vault_secrets.h"

namespace {

Result<std::optional<SecretString>> open_sealed(VaultState const& vault,
    Result<std::optional<std::vector<std::uint8_t>>> sealed, std::string_view associated_data)
{
    auto const bytes = TRY(std::move(sealed));
    if (!bytes)
        return std::nullopt;
    return TRY(vault_decrypt_text(vault, *bytes, associated_data));
}

// The login of the connection's effective credential; none when it has none or the credential cannot
// be read. The caller holds the store mutex.
Result<std::optional<SessionLogin>> stored_login(AppState& state, Store& store, Connection const& connection)
{
    auto vault = state.lock_vault_state();
    auto const effective = TRY(effective_credential(store, connection));
    if (!effective.credential_id)
        return std::nullopt;
    auto const& id = *effective.credential_id;
    auto credential = store_get_credential(store, id);
    if (!credential)
        return std::nullopt;

    SessionLogin login;
    login.username = std::move(credential->username);
    login.kind = credential->kind;
    // A failure below drops the login, which wipes itself.
    auto password = open_sealed(vault.vault, store_get_secret(store, id), id);
    if (!password)
        return std::unexpected(std::move(password).error());
    login.password = std::move(*password);
    auto passphrase = open_sealed(vault.vault, store_get_passphrase(store, id), passphrase_aad(id));
    if (!passphrase)
        return std::unexpected(std::move(passphrase).error());
    login.passphrase = std::move(*passphrase);
    return login;
}

} // namespace

std::optional<SessionLogin> merge_login(
    std::optional<SessionLogin> stored, std::optional<LoginOverride> typed)
{
    if (!typed)
        return stored;
    SessionLogin merged;
    merged.kind = CredentialKind::Password;
    merged.username = typed->username;
    if (typed->password) {
        merged.password = std::move(typed->password);
        return merged;
    }
    if (!stored || stored->kind == CredentialKind::Password)
        return merged;
    // A stored key that the typed login completes: the typed user name wins unless it is empty, and
    // only a typed passphrase is used.
    merged.kind = CredentialKind::Key;
    if (merged.username.empty())
        merged.username = stored->username;
    merged.password = std::move(stored->password);
    merged.passphrase = std::move(typed->passphrase);
    return merged;
}

Result<ResolvedSession> resolve_session(
    AppState& state, std::string_view connection_id, std::optional<LoginOverride> typed)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    auto connection = TRY(store_get_connection(access.store, connection_id));
    auto stored = TRY(stored_login(state, access.store, connection));
    return ResolvedSession { std::move(connection), merge_login(std::move(stored), std::move(typed)) };
}
