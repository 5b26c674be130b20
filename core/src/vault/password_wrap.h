#pragma once

#include "error/result.h"
#include "secure/secret_key.h"
#include "store/store.h"

#include <string_view>

// Wraps the data key under a key derived from `password` with fresh parameters and writes
// "vault.kdf" and "vault.wrapped_key" in one savepoint, so the two always belong together. The
// caller holds the store mutex.
Result<void> vault_wrap_with_password(Store& store, std::string_view password, SecretKey const& data_key);

// The data key, unwrapped with `password`. A wrong password shows only as the failing tag and gives
// WrongPassword; missing entries give VaultNotInitialized. Never writes. The caller holds the store
// mutex.
Result<SecretKey> vault_unwrap_with_password(Store& store, std::string_view password);
