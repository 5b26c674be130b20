/*
 * Implements the vault commands: status, setup, unlocking by password or remembered key, locking,
 * changing the password and switching remembering on or off. Each handler takes the locks it needs
 * and leaves the key work to the vault functions. Where both locks are needed, the store lock
 * comes before the vault lock; a new handler must keep that order or risk a deadlock.
 * set_remembered_key takes the vault lock itself, so its callers release theirs first.
 */
#include "commands/vault_commands.h"

#include "commands/command_row.h"
#include "vault/password_rules.h"
#include "vault/remembered_key.h"
#include "vault/vault_constants.h"
#include "vault/vault_lifecycle.h"

namespace {

// Takes the vault mutex only to copy the key, then protects and writes without any lock.
Result<void> set_remembered_key(App& app, bool enabled)
{
    // Switching off needs no key, so this path also works on a locked vault; callers that want an
    // unlocked one must check first.
    auto const file = remembered_key_path(app.state().data_dir());
    if (!enabled) {
        remembered_key_delete(file);
        return {};
    }
    // Declared outside the block so that the copy outlives the lock. It stays empty when the vault
    // holds no key, which is reported as a locked vault.
    std::optional<SecretKey> key;
    {
        auto access = app.state().lock_vault_state();
        if (auto const* data_key = access.vault.key())
            key = SecretKey::from_bytes(data_key->bytes());
    }
    if (!key)
        return std::unexpected(CoreError::vault_locked());
    return remembered_key_write(file, *key, app.protector());
}

CommandResult vault_status(AppState& state)
{
    // This lock is held until the function returns, so the store cannot change between reading the
    // wrapped key and reading the unlocked flag.
    auto store = state.lock_store();
    auto const wrapped = store_meta_get(store.store, meta_wrapped_key);
    if (!wrapped)
        return std::unexpected(wrapped.error());
    bool unlocked = false;
    {
        auto vault = state.lock_vault_state();
        unlocked = vault.vault.unlocked();
    }
    nlohmann::ordered_json status;
    // The outer result tells whether the read worked, the inner optional whether a wrapped key
    // exists; an absent key is a normal answer, not a failure.
    status["initialized"] = wrapped->has_value();
    status["unlocked"] = unlocked;
    status["remembered"] = remembered_key_exists(remembered_key_path(state.data_dir()));
    return json_reply(status);
}

CommandResult vault_setup(App& app, SecretString password, bool remember)
{
    // Checked before any lock is taken, so a refused password leaves the store and the vault as
    // they were.
    if (auto checked = vault_check_new_password(password.view()); !checked)
        return std::unexpected(checked.error());
    {
        auto store = app.state().lock_store();
        auto vault = app.state().lock_vault_state();
        if (auto done = vault_initialize(vault.vault, store.store, password.view()); !done)
            return std::unexpected(done.error());
    }
    // Both locks have ended with the block above. With remember false this deletes a key file left
    // from before, unlike vault_unlock. An error here does not undo the setup.
    return unit_reply(set_remembered_key(app, remember));
}

CommandResult vault_unlock(App& app, SecretString password, bool remember)
{
    {
        auto store = app.state().lock_store();
        auto vault = app.state().lock_vault_state();
        if (auto done = vault_unlock_with_password(vault.vault, store.store, password.view()); !done)
            return std::unexpected(done.error());
    }
    // remember false leaves an existing file as it is.
    if (!remember)
        return unit_reply();
    return unit_reply(set_remembered_key(app, true));
}

CommandResult vault_unlock_remembered(App& app)
{
    auto& state = app.state();
    // The locks are taken inside the callback, so they are not held around the whole
    // remembered_key_unlock call. The outcome is sent as a plain true or false, not as a command
    // error.
    bool const unlocked = remembered_key_unlock(remembered_key_path(state.data_dir()), app.protector(),
        [&](std::span<std::uint8_t const> key) -> Result<void> {
            auto store = state.lock_store();
            auto vault = state.lock_vault_state();
            return vault_unlock_with_key(vault.vault, store.store, key);
        });
    return json_reply(unlocked);
}

CommandResult vault_lock(AppState& state)
{
    auto vault = state.lock_vault_state();
    vault_forget_key(vault.vault);
    return unit_reply();
}

// The new password is judged before the old one is looked at, so an unacceptable new one gives
// that error even if the old one is wrong.
CommandResult vault_change_password(AppState& state, SecretString old_password, SecretString new_password)
{
    if (auto checked = vault_check_new_password(new_password.view()); !checked)
        return std::unexpected(checked.error());
    auto store = state.lock_store();
    auto vault = state.lock_vault_state();
    return unit_reply(vault_rewrap_key(vault.vault, store.store, old_password.view(), new_password.view()));
}

CommandResult vault_set_remember(App& app, bool enabled)
{
    // set_remembered_key checks for a key only when enabling; without this test a locked vault
    // would accept switching remembering off.
    if (!app.state().vault_unlocked())
        return std::unexpected(CoreError::vault_locked());
    return unit_reply(set_remembered_key(app, enabled));
}

} // namespace

void register_vault_commands(CommandTable& table)
{
    table.add(make_command("vault_status", CommandKind::Sync, vault_status, param::state()));
    table.add(make_command("vault_setup", CommandKind::Sync, vault_setup, param::context(),
        param::secret("password"), param::flag("remember")));
    table.add(make_command("vault_unlock", CommandKind::Sync, vault_unlock, param::context(),
        param::secret("password"), param::flag("remember")));
    table.add(
        make_command("vault_unlock_remembered", CommandKind::Sync, vault_unlock_remembered, param::context()));
    table.add(make_command("vault_lock", CommandKind::Sync, vault_lock, param::state()));
    // Both secrets have the same type, so their order here must follow the handler's parameters;
    // swapped, they would still compile.
    table.add(make_command("vault_change_password", CommandKind::Sync, vault_change_password, param::state(),
        param::secret("oldPassword"), param::secret("newPassword")));
    table.add(make_command(
        "vault_set_remember", CommandKind::Sync, vault_set_remember, param::context(), param::flag("enabled")));
}
