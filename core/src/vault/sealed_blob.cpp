#include "vault/sealed_blob.h"

#include "secure/sodium_ready.h"
#include "secure/thread_residue.h"

#include <sodium.h>

static_assert(sealed_nonce_length == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(sealed_tag_length == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(SecretKey::length == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

Result<std::vector<std::uint8_t>> seal_blob(SecretKey const& key, std::span<std::uint8_t const> plaintext,
    std::span<std::uint8_t const> associated_data)
{
    if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX)
        return std::unexpected(CoreError::crypto("Klartext zu lang"));
    if (!sodium_ready())
        return std::unexpected(CoreError::crypto("libsodium nicht verfügbar"));
    std::vector<std::uint8_t> blob(plaintext.size() + sealed_overhead);
    randombytes_buf(blob.data(), sealed_nonce_length);
    unsigned long long sealed_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + sealed_nonce_length, &sealed_length,
        plaintext.data(), plaintext.size(), associated_data.data(), associated_data.size(), nullptr,
        blob.data(), key.bytes().data());
    scrub_thread_residue();
    return blob;
}

std::optional<SecretBytes> open_blob(
    SecretKey const& key, std::span<std::uint8_t const> blob, std::span<std::uint8_t const> associated_data)
{
    if (blob.size() < sealed_overhead || !sodium_ready())
        return std::nullopt;
    SecretBytes plaintext(blob.size() - sealed_overhead);
    unsigned long long opened_length = 0;
    // The tag is checked (in constant time) before anything is decrypted into the buffer.
    int const rc = crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &opened_length, nullptr,
        blob.data() + sealed_nonce_length, blob.size() - sealed_nonce_length, associated_data.data(),
        associated_data.size(), blob.data(), key.bytes().data());
    // ChaCha20 leaves the last blocks of the text in the vector registers, which a thread that this
    // one starts next inherits and may save on its own stack.
    scrub_thread_residue();
    if (rc != 0)
        return std::nullopt;
    return plaintext;
}
