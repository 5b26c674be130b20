#pragma once

#include <string>
#include <string_view>

// The store's vault entries.
inline constexpr std::string_view meta_kdf = "vault.kdf";
inline constexpr std::string_view meta_wrapped_key = "vault.wrapped_key";
inline constexpr std::string_view meta_verify = "vault.verify";

// Associated data that binds each blob to its place. Their lengths differ from a record id (36) and
// an id with the passphrase suffix (47), so no blob can be moved between these places. They are
// part of the file format: changing one makes every existing vault unreadable.
inline constexpr std::string_view wrapped_key_aad = "vault:wrapped-key";
inline constexpr std::string_view verify_aad = "vault:verify-check-v1";
inline constexpr std::string_view passphrase_aad_suffix = ":passphrase";
inline constexpr std::string_view verify_plaintext = "ok";

// The associated data of the remembered-key file; fixed like the ones above.
inline constexpr std::string_view remember_entropy = "vantorel.remember.key";

static_assert(wrapped_key_aad.size() == 17);
static_assert(verify_aad.size() == 21);
static_assert(passphrase_aad_suffix.size() == 11 && passphrase_aad_suffix.front() == ':');
static_assert(verify_plaintext.size() == 2);
static_assert(remember_entropy.size() == 21);

// The associated data of a credential's sealed passphrase; its secret uses the id alone.
inline std::string passphrase_aad(std::string_view credential_id)
{
    std::string aad(credential_id);
    aad += passphrase_aad_suffix;
    return aad;
}
