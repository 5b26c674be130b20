/*
 * Seals and opens single secrets with the key held in the vault state. Both directions fail with a
 * locked error when no key is installed, and decryption needs the same associated data that was
 * given for encryption.
 */
#include "vault/vault_secrets.h"

#include "secure/byte_view.h"
#include "text/unicode_text.h"
#include "vault/sealed_blob.h"

Result<std::vector<std::uint8_t>> vault_encrypt(
    VaultState const& state, std::string_view plaintext, std::string_view associated_data)
{
    auto const* key = state.key();
    if (key == nullptr)
        return std::unexpected(CoreError::vault_locked());
    return seal_blob(*key, byte_view(plaintext), byte_view(associated_data));
}

Result<SecretString> vault_decrypt_text(
    VaultState const& state, std::span<std::uint8_t const> blob, std::string_view associated_data)
{
    auto const* key = state.key();
    if (key == nullptr)
        return std::unexpected(CoreError::vault_locked());
    auto const opened = open_blob(*key, blob, byte_view(associated_data));
    if (!opened)
        return std::unexpected(CoreError::crypto("Geheimnis konnte nicht entschlüsselt werden"));
    std::string_view const text(reinterpret_cast<char const*>(opened->data()), opened->size());
    // The tag vouches for the bytes, not their encoding, so the text is validated before it is
    // passed on as a string.
    if (!is_valid_utf8(text))
        return std::unexpected(CoreError::crypto("Ungültiger Text"));
    return SecretString(text);
}
