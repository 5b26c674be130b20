#pragma once

#include "secure/secret_string.h"

#include <optional>
#include <string>

// The login the user typed for one session; it replaces or completes the stored credential. Every
// field is wiped when the value is released.
struct LoginOverride {
    std::string username;
    std::optional<SecretString> password;
    std::optional<SecretString> passphrase;

    LoginOverride() = default;
    LoginOverride(LoginOverride&&) noexcept = default;
    LoginOverride& operator=(LoginOverride&&) noexcept = default;
    ~LoginOverride() { wipe_string(username); }
};
