#pragma once

#include "secure/secret_key.h"

// The data key while the vault is unlocked. Lives in the application state behind the vault mutex;
// every call runs under that mutex. The key stays inside this object: locking wipes it in place.
class VaultState {
public:
    bool unlocked() const { return m_unlocked; }
    // The data key, or null while locked.
    SecretKey const* key() const { return m_unlocked ? &m_key : nullptr; }

    // Wipes a key already present, then takes this one; the vault counts as unlocked.
    void install(SecretKey key);
    // Wipes the key and locks; nothing happens when already locked.
    void forget();

private:
    SecretKey m_key;
    bool m_unlocked = false;
};
