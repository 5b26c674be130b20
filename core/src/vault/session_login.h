#pragma once

#include "records/records.h"
#include "secure/secret_string.h"

#include <optional>
#include <string>

// The decrypted login a session opener gets from the resolver. It wipes itself (zeroize_login) when
// it dies and leaves nothing behind when moved from, so no holder has to remember to.
struct SessionLogin {
    std::string username;
    // The password, or the private-key text of a key credential.
    std::optional<SecretString> password;
    std::optional<SecretString> passphrase;
    CredentialKind kind = CredentialKind::Password;

    SessionLogin() = default;
    SessionLogin(std::string username, std::optional<SecretString> password,
        std::optional<SecretString> passphrase, CredentialKind kind);
    SessionLogin(SessionLogin&& other) noexcept;
    SessionLogin& operator=(SessionLogin&& other) noexcept;
    SessionLogin(SessionLogin const&) = delete;
    SessionLogin& operator=(SessionLogin const&) = delete;
    ~SessionLogin();
};
