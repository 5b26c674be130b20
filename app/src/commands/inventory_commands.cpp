#include "commands/inventory_commands.h"

#include "commands/command_row.h"
#include "inventory/inventory.h"
#include "records/record_readers.h"
#include "records/record_writers.h"
#include "secure/wiping_allocator.h"
#include "vault/vault_constants.h"
#include "vault/vault_secrets.h"

#include <fmt/format.h>
#include <map>
#include <string>
#include <vector>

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

CommandResult folder_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(store_delete_folder_tree(access.store, id));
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

// Absent keeps the stored value, the empty text clears it, any other text is sealed for its place.
Result<SecretUpdate> secret_update(
    AppState& state, std::optional<SecretString> const& text, std::string_view associated_data)
{
    if (!text)
        return KeepSecret {};
    if (text->empty())
        return ClearSecret {};
    return SetSecret { TRY(seal(state, text->view(), associated_data)) };
}

CommandResult credential_save(AppState& state, Credential credential, std::optional<SecretString> secret,
    std::optional<SecretString> passphrase)
{
    TRY(state.require_unlocked());
    // The id first, so that the sealed values can be bound to it.
    if (credential.id.empty())
        credential.id = new_record_id();
    // Both are sealed before the first write, so a sealing failure stores nothing.
    auto const secret_change = TRY(secret_update(state, secret, credential.id));
    auto const passphrase_change = TRY(secret_update(state, passphrase, passphrase_aad(credential.id)));

    auto access = state.lock_store();
    return record_reply(serialize_credential,
        TRY(store_save_credential(access.store, std::move(credential), secret_change, passphrase_change)));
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
    SecretUpdate passphrase = KeepSecret {};
    if (auto const sealed = TRY(store_get_passphrase(access.store, id)))
        passphrase = SetSecret { TRY(reseal(state, *sealed, passphrase_aad(id), passphrase_aad(copy_id))) };

    Credential copy;
    copy.id = copy_id;
    copy.name = source.name;
    copy.username = source.username;
    copy.kind = source.kind;
    copy.notes = source.notes;
    copy.owner_connection_id = std::move(owner_connection_id);
    return record_reply(
        serialize_credential, TRY(store_save_credential(access.store, std::move(copy), update, passphrase)));
}

CommandResult credential_delete(AppState& state, std::string id)
{
    TRY(state.require_unlocked());
    auto access = state.lock_store();
    return unit_reply(store_delete_credential(access.store, id));
}

// The secret as a JSON string, written by a document whose strings wipe their storage on every growth
// and release: the writer grows its text while it escapes, and each buffer it outgrew would keep
// part of the secret in freed memory. The reply gets one copy at its full size.
CommandResult secret_reply(SecretString const& secret)
{
    using WipedChars = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
    nlohmann::basic_json<std::map, std::vector, WipedChars> const value(WipedChars(secret.view()));
    try {
        auto const text = value.dump();
        return std::string(text.data(), text.size());
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CommandError::message(fmt::format("JSON error: {}", error.what())));
    }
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
