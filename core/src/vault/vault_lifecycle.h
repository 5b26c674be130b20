#pragma once

#include "error/result.h"
#include "store/store.h"
#include "vault/vault_state.h"

#include <cstdint>
#include <span>
#include <string_view>

// Every change of the vault's lock state. The caller holds the store mutex, then the vault mutex.
// A failed operation leaves the state and the store as they were.

// Sets the vault up with a fresh data key and unlocks it. Only "vault.wrapped_key" decides whether a
// vault exists; the three entries are written in one savepoint.
Result<void> vault_initialize(VaultState& state, Store& store, std::string_view password);

// Unwraps with the master password and installs the key.
Result<void> vault_unlock_with_password(VaultState& state, Store& store, std::string_view password);

// Changes the master password. The data key stays the same, so sealed secrets, the check value and the
// remembered key remain valid; the vault is unlocked afterwards.
Result<void> vault_rewrap_key(
    VaultState& state, Store& store, std::string_view old_password, std::string_view new_password);

// Unlocks with raw key bytes (the remembered key). WrongPassword when the key is not 32 bytes, the
// store holds no vault, or the key does not open the check value; a store failure is returned as is.
Result<void> vault_unlock_with_key(VaultState& state, Store& store, std::span<std::uint8_t const> key);

// Locks; cannot fail.
void vault_forget_key(VaultState& state);
