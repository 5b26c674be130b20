/*
 * Reads the vault flag under its mutex; the vault may change state after the return.
 */
#include "state/app_state.h"

bool AppState::vault_unlocked()
{
    std::scoped_lock lock(m_vault_mutex);
    return m_vault.unlocked();
}

Result<void> AppState::require_unlocked()
{
    if (!vault_unlocked())
        return std::unexpected(CoreError::vault_locked());
    return {};
}
