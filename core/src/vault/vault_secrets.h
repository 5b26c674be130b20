#pragma once

#include "error/result.h"
#include "secure/secret_string.h"
#include "vault/vault_state.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Sealing and opening of stored secrets under the data key. The caller holds the vault mutex.

// Seals the text's bytes; VaultLocked while locked.
Result<std::vector<std::uint8_t>> vault_encrypt(
    VaultState const& state, std::string_view plaintext, std::string_view associated_data);

// Opens a blob as text. VaultLocked while locked; Crypto "Geheimnis konnte nicht entschlüsselt werden"
// when it does not open, "Ungültiger Text" when it is not UTF-8. Every plaintext buffer is wiped.
Result<SecretString> vault_decrypt_text(
    VaultState const& state, std::span<std::uint8_t const> blob, std::string_view associated_data);
