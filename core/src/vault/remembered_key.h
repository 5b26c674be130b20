#pragma once

#include "error/result.h"
#include "secure/secret_key.h"
#include "vault/key_protector.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

// The remembered-key file "vault.dpapi": exactly the protector's blob of the data key. These calls
// take no lock; the caller copies the key out of the vault state first.

std::filesystem::path remembered_key_path(std::filesystem::path const& data_dir);

// Whether the file's metadata can be read; a file that cannot be examined counts as absent.
bool remembered_key_exists(std::filesystem::path const& file);

// Protects the key and replaces the file (0600) through a temporary file and a rename, so a failed
// write never leaves a damaged file. A protector failure is returned as it is; a file failure as the
// system's text alone (an Invalid error, shown without prefix).
Result<void> remembered_key_write(
    std::filesystem::path const& file, SecretKey const& key, KeyProtector& protector);

// Deletes the file; a missing file or a failed deletion is ignored.
void remembered_key_delete(std::filesystem::path const& file);

// Unlocks with the remembered key: reads the file, unprotects it and calls `unlock` with the key
// bytes (the caller takes its locks there and runs vault_unlock_with_key). True once unlocked. The
// file is deleted only when the key is refused for good: the protector refuses the blob, or
// `unlock` answers WrongPassword. A missing or unreadable file, an unreachable protector or a store
// failure leave it in place.
bool remembered_key_unlock(std::filesystem::path const& file, KeyProtector& protector,
    std::function<Result<void>(std::span<std::uint8_t const>)> const& unlock);
