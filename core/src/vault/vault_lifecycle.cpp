/*
 * Moves the vault between locked and unlocked. Each unlocking path first obtains a proven data key
 * and calls install last, so an early return leaves the state untouched. A password proves itself
 * by unwrapping the stored key; raw key bytes have no such step and are tested against the sealed
 * check value instead.
 */
#include "vault/vault_lifecycle.h"

#include "db/savepoint.h"
#include "secure/byte_view.h"
#include "vault/password_wrap.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"

Result<void> vault_initialize(VaultState& state, Store& store, std::string_view password)
{
    if (TRY(store_meta_get(store, meta_wrapped_key)))
        return std::unexpected(CoreError::vault_already_initialized());
    auto data_key = SecretKey::random();
    auto const verify = TRY(seal_blob(data_key, byte_view(verify_plaintext), byte_view(verify_aad)));

    // The wrap's own savepoint nests inside this one, so the check value commits with the key or not at all.
    auto savepoint = TRY(Savepoint::open(store.db()));
    TRY(vault_wrap_with_password(store, password, data_key));
    TRY(store_meta_set(store, meta_verify, verify));
    TRY(savepoint.commit());
    // Installed only after the commit: a failed commit must not leave an unlocked state whose key
    // was never stored.
    state.install(std::move(data_key));
    return {};
}

Result<void> vault_unlock_with_password(VaultState& state, Store& store, std::string_view password)
{
    // TRY returns before install is called, so a wrong password does not disturb a key already
    // installed.
    state.install(TRY(vault_unwrap_with_password(store, password)));
    return {};
}

Result<void> vault_rewrap_key(
    VaultState& state, Store& store, std::string_view old_password, std::string_view new_password)
{
    // The key is taken from the store even if the vault is already unlocked, which makes the old
    // password necessary for the change.
    auto data_key = TRY(vault_unwrap_with_password(store, old_password));
    TRY(vault_wrap_with_password(store, new_password, data_key));
    state.install(std::move(data_key));
    return {};
}

Result<void> vault_unlock_with_key(VaultState& state, Store& store, std::span<std::uint8_t const> key)
{
    auto candidate = SecretKey::from_bytes(key);
    if (!candidate)
        return std::unexpected(CoreError::wrong_password());
    // A check value alone does not count as a vault, in line with the test in vault_initialize.
    if (!TRY(store_meta_get(store, meta_wrapped_key)))
        return std::unexpected(CoreError::wrong_password());
    auto const verify = TRY(store_meta_get(store, meta_verify));
    if (!verify)
        return std::unexpected(CoreError::wrong_password());
    // The verified tag is the proof; the opened plaintext is wiped with its buffer.
    if (!open_blob(*candidate, *verify, byte_view(verify_aad)))
        return std::unexpected(CoreError::wrong_password());
    state.install(std::move(*candidate));
    return {};
}

void vault_forget_key(VaultState& state)
{
    state.forget();
}
