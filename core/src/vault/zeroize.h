#pragma once

#include "secure/secret_string.h"
#include "vault/session_login.h"

#include <optional>
#include <string>

// Wipes a present text over its whole buffer, releases it and leaves the value absent.
void zeroize_optional_string(std::optional<SecretString>& value);
void zeroize_optional_string(std::optional<std::string>& value);

// Wipes the user name (keeping its buffer, now empty) and drops password and passphrase the same way;
// the kind stays.
void zeroize_login(SessionLogin& login);
