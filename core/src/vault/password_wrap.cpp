/*
 * Stores the data key sealed under a password-derived key, and reverses that. The KDF parameters
 * are stored next to the sealed key because unwrapping must derive the same password key from
 * them.
 */
#include "vault/password_wrap.h"

#include "db/savepoint.h"
#include "secure/byte_view.h"
#include "vault/password_key.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"

#include <string>

namespace {

// A missing entry becomes VaultNotInitialized, while a store failure passes through unchanged.
Result<std::vector<std::uint8_t>> read_entry(Store& store, std::string_view key)
{
    auto value = TRY(store_meta_get(store, key));
    if (!value)
        return std::unexpected(CoreError::vault_not_initialized());
    return std::move(*value);
}

} // namespace

Result<void> vault_wrap_with_password(Store& store, std::string_view password, SecretKey const& data_key)
{
    KdfParams const params = kdf_params_new();
    auto const password_key = TRY(derive_password_key(password, params));
    auto const wrapped = TRY(seal_blob(password_key, data_key.bytes(), byte_view(wrapped_key_aad)));
    std::string const kdf_json = kdf_params_to_json(params);

    // Derivation and sealing are finished before the savepoint opens, so the slow Argon2 run does
    // not hold it open and a failure there has written nothing.
    auto savepoint = TRY(Savepoint::open(store.db()));
    TRY(store_meta_set(store, meta_kdf, byte_view(kdf_json)));
    TRY(store_meta_set(store, meta_wrapped_key, wrapped));
    return savepoint.commit();
}

Result<SecretKey> vault_unwrap_with_password(Store& store, std::string_view password)
{
    auto const kdf_bytes = TRY(read_entry(store, meta_kdf));
    // Borrows kdf_bytes, which must stay alive until the parameters are parsed.
    std::string_view const kdf_text(reinterpret_cast<char const*>(kdf_bytes.data()), kdf_bytes.size());
    auto const params = TRY(kdf_params_from_json(kdf_text));
    auto const wrapped = TRY(read_entry(store, meta_wrapped_key));

    auto const password_key = TRY(derive_password_key(password, params));
    auto const opened = open_blob(password_key, wrapped, byte_view(wrapped_key_aad));
    if (!opened)
        return std::unexpected(CoreError::wrong_password());
    // A matching tag proves the content unaltered, not its length, so the size is checked
    // separately.
    auto key = SecretKey::from_bytes(*opened);
    if (!key)
        return std::unexpected(CoreError::crypto("Ungültige Schlüssellänge"));
    return std::move(*key);
}
