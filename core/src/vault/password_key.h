#pragma once

#include "error/result.h"
#include "secure/secret_key.h"
#include "vault/kdf_params.h"

#include <cstddef>
#include <optional>
#include <string_view>

// Argon2id (version 0x13, 32-byte tag) of the password's bytes exactly as given. Parameters outside
// Argon2's ranges, or above the bounds of kdf_params.h, are refused with a Crypto error before any
// work is done.
Result<SecretKey> derive_password_key(std::string_view password, KdfParams const& params);

// Why derive_password_key refuses a password of this length with these parameters: Argon2's checks
// in its order, then the bounds. None when it would derive.
std::optional<std::string_view> password_key_refusal(std::size_t password_length, KdfParams const& params);
