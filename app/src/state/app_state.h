#pragma once

#include "error/result.h"
#include "store/store.h"
#include "vault/vault_state.h"

#include <filesystem>
#include <mutex>

// The data directory, the open store and the vault state. Whoever needs both mutexes takes the store
// mutex first, then the vault mutex, never the other way round.
class AppState {
public:
    AppState(std::filesystem::path data_dir, Store store)
        : m_data_dir(std::move(data_dir))
        , m_store(std::move(store))
    {
    }

    std::filesystem::path const& data_dir() const { return m_data_dir; }

    // The store under its mutex, for as long as the returned lock lives.
    struct StoreAccess {
        std::unique_lock<std::mutex> lock;
        Store& store;
    };
    StoreAccess lock_store() { return { std::unique_lock(m_store_mutex), m_store }; }

    // The vault state under its mutex, for as long as the returned lock lives. Never taken before the
    // store mutex by a holder of the vault mutex.
    struct VaultAccess {
        std::unique_lock<std::mutex> lock;
        VaultState& vault;
    };
    VaultAccess lock_vault_state() { return { std::unique_lock(m_vault_mutex), m_vault }; }

    // The vault gate: takes the vault mutex only to read the flag.
    bool vault_unlocked();
    // VaultLocked while the vault is locked.
    Result<void> require_unlocked();

private:
    std::filesystem::path m_data_dir;
    std::mutex m_store_mutex;
    Store m_store;
    std::mutex m_vault_mutex;
    VaultState m_vault;
};
