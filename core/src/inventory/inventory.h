#pragma once

#include "error/result.h"
#include "records/records.h"
#include "store/store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The inventory repositories over the open Store. The caller holds the store mutex. Writers group
// their statements in savepoints, so a caller may wrap several calls in a transaction of its own;
// inside a Transaction (all or nothing) they skip them, as a failure there undoes everything anyway.

// Projects and folders.
Result<Tenant> store_get_tenant(Store& store, std::string_view id);
Result<Tenant> store_save_tenant(Store& store, Tenant tenant);
// Soft-deletes the project with its folders, connections and credentials, all in one step.
Result<void> store_delete_tenant(Store& store, std::string_view id);

Result<Folder> store_get_folder(Store& store, std::string_view id);
// The given id first, then every live folder below it.
Result<std::vector<std::string>> store_folder_subtree(Store& store, std::string_view folder_id);
// A folder that changes project takes its subtree and their connections along, in one step.
Result<Folder> store_save_folder(Store& store, Folder folder);
// Soft-deletes the folder, every live folder below it and their live connections under one time
// stamp, then the private credentials of those connections; one change-log row, all in one step.
Result<void> store_delete_folder_tree(Store& store, std::string_view id);

// Soft-deletes live private credentials whose connection is not live.
Result<void> store_purge_owned_credentials(Store& store);
// Clears every project, folder and connection reference that names no live credential.
Result<void> store_clear_dangling_refs(Store& store);

// Connections and credentials. Sealed secrets are opaque bytes here; the vault seals and opens them.
Result<Connection> store_get_connection(Store& store, std::string_view id);
Result<Connection> store_save_connection(Store& store, Connection connection);
Result<void> store_delete_connection(Store& store, std::string_view id);

struct KeepSecret { };
struct ClearSecret { };
struct SetSecret {
    std::vector<std::uint8_t> sealed;
};
// What a credential save does with a stored sealed value, the secret or the passphrase.
using SecretUpdate = std::variant<KeepSecret, ClearSecret, SetSecret>;

Result<Credential> store_get_credential(Store& store, std::string_view id);
// Saves the record with its secret and then, unless Keep, its passphrase (as store_set_passphrase
// does), all in one step; returns the credential as stored.
Result<Credential> store_save_credential(Store& store, Credential credential, SecretUpdate const& secret,
    SecretUpdate const& passphrase = KeepSecret {});
// Soft-deletes the credential with its sealed bytes and clears the references to it, in one step.
Result<void> store_delete_credential(Store& store, std::string_view id);
// The sealed bytes of a live credential; none when missing, deleted or not set.
Result<std::optional<std::vector<std::uint8_t>>> store_get_secret(Store& store, std::string_view id);
Result<std::optional<std::vector<std::uint8_t>>> store_get_passphrase(Store& store, std::string_view id);
Result<void> store_set_passphrase(
    Store& store, std::string_view id, std::optional<std::span<std::uint8_t const>> sealed);

// The whole live inventory, four statements whatever its size.
Result<Tree> store_load_tree(Store& store);
// The connection's own credential, else the nearest folder's, else the project's.
Result<EffectiveCredential> effective_credential(Store& store, Connection const& connection);
// A non-negative integer setting (a JSON number or a string of digits), else `fallback`.
std::uint64_t setting_number(SettingsMap const& settings, std::string_view key, std::uint64_t fallback);
