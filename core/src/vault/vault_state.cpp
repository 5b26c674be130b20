/*
 * Wipes the held key before replacing it or locking.
 */
#include "vault/vault_state.h"

void VaultState::install(SecretKey key)
{
    m_key.wipe();
    m_key = std::move(key);
    m_unlocked = true;
}

void VaultState::forget()
{
    m_key.wipe();
    m_unlocked = false;
}
