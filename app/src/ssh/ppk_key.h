#pragma once

#include "secure/secret_string.h"

#include <expected>
#include <string>
#include <string_view>

// TooCostly: the file asks for more Argon2 memory or work than is allowed.
enum class PpkFailure { Encrypted, WrongPassphrase, Unreadable, TooCostly };

struct PpkError {
    PpkFailure kind;
    // For Unreadable and TooCostly: why, in German, for "Der private Schlüssel kann nicht gelesen werden:
    // {}".
    std::string text;
};

// A text that starts as a PuTTY private-key file does.
bool is_ppk_text(std::string_view text);

// A PuTTY private-key file of version 2 or 3 (Ed25519, ECDSA or RSA) as an unencrypted OpenSSH key
// text for libssh. passphrase is null or empty when none was given. The Argon2 cost a file asks for
// is bounded, since the file comes from outside.
std::expected<SecretString, PpkError> ppk_to_openssh(std::string_view text, std::string_view passphrase);
