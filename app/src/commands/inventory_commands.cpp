#include "commands/inventory_commands.h"

#include "commands/command_row.h"
#include "db/savepoint.h"
#include "db/statement.h"
#include "inventory/inventory.h"
#include "records/record_readers.h"
#include "records/record_writers.h"
#include "vault/vault_constants.h"
#include "vault/vault_secrets.h"

namespace {

// Every command here checks the vault first, the reading ones included; the gate holds the vault
// mutex only while it reads the flag.

CommandResult tree_load(AppState& state)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return record_reply(serialize_tree, TRY(store_load_tree(access.store)));
}

CommandResult tenant_save(AppState& state, Tenant tenant)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return record_reply(serialize_tenant, TRY(store_save_tenant(access.store, std::move(tenant))));
}

CommandResult tenant_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(store_delete_tenant(access.store, id));
}

CommandResult folder_save(AppState& state, Folder folder)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return record_reply(serialize_folder, TRY(store_save_folder(access.store, std::move(folder))));
}

Result<void> run_statement(Store& store, std::string_view sql, std::int64_t time, std::string_view id)
{
    auto statement = TRY(store.db().prepare(sql));
    TRY(statement.bind(1, time));
    TRY(statement.bind(2, id));
    return statement.run();
}

// The folder, its subfolders at any depth and their live connections, under one time stamp and in
// one savepoint; then the private credentials of the deleted connections. One change-log row.
Result<void> delete_folder_tree(Store& store, std::string_view id)
{
    auto const subtree = TRY(store_folder_subtree(store, id));
    auto const time = now_millis();
    {
        auto savepoint = TRY(Savepoint::open(store.db()));
        for (auto const& folder : subtree) {
            TRY(run_statement(store,
                "UPDATE folder SET deleted_at = ?1, revision = revision + 1 WHERE id = ?2", time, folder));
            TRY(run_statement(store,
                "UPDATE connection SET deleted_at = ?1, revision = revision + 1 WHERE folder_id = ?2 AND "
                "deleted_at IS NULL",
                time, folder));
        }
        TRY(savepoint.commit());
    }
    TRY(store_purge_owned_credentials(store));
    return store_log_change(store, "folder", id, "delete");
}

CommandResult folder_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(delete_folder_tree(access.store, id));
}

CommandResult connection_save(AppState& state, Connection connection)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return record_reply(
        serialize_connection, TRY(store_save_connection(access.store, std::move(connection))));
}

CommandResult connection_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(store_delete_connection(access.store, id));
}

// Seals under the vault mutex; the caller may hold the store mutex (taken first).
Result<std::vector<std::uint8_t>> seal(
    AppState& state, std::string_view text, std::string_view associated_data)
{
    auto vault = state.lock_vault_state();
    return vault_encrypt(vault.vault, text, associated_data);
}

// Opens one sealed value and seals it again for another place; the opened text is wiped at once.
Result<std::vector<std::uint8_t>> reseal(AppState& state, std::span<std::uint8_t const> blob,
    std::string_view from_associated_data, std::string_view to_associated_data)
{
    auto vault = state.lock_vault_state();
    auto const text = TRY(vault_decrypt_text(vault.vault, blob, from_associated_data));
    return vault_encrypt(vault.vault, text.view(), to_associated_data);
}

CommandResult credential_save(AppState& state, Credential credential, std::optional<SecretString> secret,
    std::optional<SecretString> passphrase)
{
    TRY(state.require_unlocked());
    // The id first, so that the sealed values can be bound to it.
    if (credential.id.empty())
        credential.id = new_record_id();
    auto const id = credential.id;
    SecretUpdate update = KeepSecret {};
    if (secret && secret->empty())
        update = ClearSecret {};
    else if (secret)
        update = SetSecret { TRY(seal(state, secret->view(), id)) };

    auto access = state.lock_store();
    auto saved = TRY(store_save_credential(access.store, std::move(credential), update));
    if (!passphrase)
        return record_reply(serialize_credential, saved);
    if (passphrase->empty()) {
        TRY(store_set_passphrase(access.store, id, std::nullopt));
    } else {
        auto const sealed = TRY(seal(state, passphrase->view(), passphrase_aad(id)));
        TRY(store_set_passphrase(access.store, id, std::span<std::uint8_t const>(sealed)));
    }
    return record_reply(serialize_credential, TRY(store_get_credential(access.store, id)));
}

CommandResult credential_copy_private(AppState& state, std::string id, std::string owner_connection_id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    auto const source = TRY(store_get_credential(access.store, id));
    auto const copy_id = new_record_id();

    // Every opening and sealing comes before the first write, so a crypto failure changes nothing.
    SecretUpdate update = KeepSecret {};
    if (auto const sealed = TRY(store_get_secret(access.store, id)))
        update = SetSecret { TRY(reseal(state, *sealed, id, copy_id)) };
    std::optional<std::vector<std::uint8_t>> passphrase;
    if (auto const sealed = TRY(store_get_passphrase(access.store, id)))
        passphrase = TRY(reseal(state, *sealed, passphrase_aad(id), passphrase_aad(copy_id)));

    Credential copy;
    copy.id = copy_id;
    copy.name = source.name;
    copy.username = source.username;
    copy.kind = source.kind;
    copy.notes = source.notes;
    copy.owner_connection_id = std::move(owner_connection_id);
    TRY(store_save_credential(access.store, std::move(copy), update));
    if (passphrase)
        TRY(store_set_passphrase(access.store, copy_id, std::span<std::uint8_t const>(*passphrase)));
    return record_reply(serialize_credential, TRY(store_get_credential(access.store, copy_id)));
}

Result<void> delete_credential(Store& store, std::string_view id)
{
    auto statement
        = TRY(store.db().prepare("UPDATE credential SET deleted_at = ?1, secret = NULL, passphrase = "
                                 "NULL, revision = revision + 1 WHERE id = ?2"));
    TRY(statement.bind(1, now_millis()));
    TRY(statement.bind(2, id));
    TRY(statement.run());
    TRY(store_clear_dangling_refs(store));
    return store_log_change(store, "credential", id, "delete");
}

CommandResult credential_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(delete_credential(access.store, id));
}

// The secret as a JSON string; every copy of it but the reply text is wiped.
CommandResult secret_reply(SecretString const& secret)
{
    nlohmann::ordered_json value = std::string(secret.view());
    auto reply = json_reply(value);
    wipe_json_strings(value);
    return reply;
}

CommandResult credential_reveal(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    std::optional<std::vector<std::uint8_t>> sealed;
    {
        // Released before the vault mutex is taken.
        auto access = state.lock_store();
        sealed = TRY(store_get_secret(access.store, id));
    }
    if (!sealed)
        return json_reply("");
    auto vault = state.lock_vault_state();
    return secret_reply(TRY(vault_decrypt_text(vault.vault, *sealed, id)));
}

CommandResult resolve_credential(AppState& state, std::string connection_id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    auto const connection = TRY(store_get_connection(access.store, connection_id));
    return record_reply(serialize_effective_credential, TRY(effective_credential(access.store, connection)));
}

} // namespace

void register_inventory_commands(CommandTable& table)
{
    using param::state;
    using param::text;
    table.add(make_command("tree_load", CommandKind::Sync, tree_load, state()));
    table.add(make_command(
        "tenant_save", CommandKind::Sync, tenant_save, state(), param::record<&read_tenant>("tenant")));
    table.add(make_command("tenant_delete", CommandKind::Sync, tenant_delete, state(), text("id")));
    table.add(make_command(
        "folder_save", CommandKind::Sync, folder_save, state(), param::record<&read_folder>("folder")));
    table.add(make_command("folder_delete", CommandKind::Sync, folder_delete, state(), text("id")));
    table.add(make_command("connection_save", CommandKind::Sync, connection_save, state(),
        param::record<&read_connection>("connection")));
    table.add(make_command("connection_delete", CommandKind::Sync, connection_delete, state(), text("id")));
    table.add(make_command("credential_save", CommandKind::Sync, credential_save, state(),
        param::record<&read_credential>("credential"), param::optional_secret("secret"),
        param::optional_secret("passphrase")));
    table.add(make_command("credential_delete", CommandKind::Sync, credential_delete, state(), text("id")));
    table.add(make_command("credential_reveal", CommandKind::Sync, credential_reveal, state(), text("id")));
    table.add(make_command("credential_copy_private", CommandKind::Sync, credential_copy_private, state(),
        text("id"), text("ownerConnectionId")));
    table.add(make_command(
        "resolve_credential", CommandKind::Sync, resolve_credential, state(), text("connectionId")));
}
