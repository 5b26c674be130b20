#pragma once

#include "error/result.h"
#include "secure/secret_key.h"
#include "vault/kdf_params.h"

#include <string_view>

// Argon2id (version 0x13, 32-byte tag) of the password's bytes exactly as given. Parameters outside
// Argon2's ranges, or beyond what any vault of ours uses (more than 4 GiB, 64 passes or 64 lanes),
// are refused with a Crypto error before any work is done.
Result<SecretKey> derive_password_key(std::string_view password, KdfParams const& params);
