#pragma once

#include "records/records.h"
#include "secure/secret_string.h"

#include <optional>
#include <string>

// The decrypted login a session opener gets from the resolver. Its holder wipes it with
// zeroize_login when done; the secrets also wipe themselves when released.
struct SessionLogin {
    std::string username;
    // The password, or the private-key text of a key credential.
    std::optional<SecretString> password;
    std::optional<SecretString> passphrase;
    CredentialKind kind = CredentialKind::Password;
};
