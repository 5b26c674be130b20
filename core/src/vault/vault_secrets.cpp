#include "vault/vault_secrets.h"

#include "secure/byte_view.h"
#include "vault/sealed_blob.h"

namespace {

bool is_continuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<std::uint8_t const> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint8_t const lead = bytes[i];
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (bytes.size() - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (!is_continuation(bytes[i + k]))
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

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
    if (!is_valid_utf8(*opened))
        return std::unexpected(CoreError::crypto("Ungültiger Text"));
    return SecretString({ reinterpret_cast<char const*>(opened->data()), opened->size() });
}
