/*
 * Bodies and registration of the backup commands; the restore itself is done by backup_restore.
 * Creating a backup settles the folder, makes it if needed and writes the store to a file named
 * after the current time. Inspecting counts what a backup holds by way of a private copy. Bodies
 * return either a JSON reply or an error, and TRY ends them at the first failure.
 */
#include "commands/backup_commands.h"

#include "backup/backup.h"
#include "commands/backup_places.h"
#include "commands/backup_restore.h"
#include "commands/command_row.h"

#include <fmt/format.h>
#include <system_error>

namespace {

CommandResult backup_create(App& app, std::optional<std::string> dir)
{
    // Before any folder is made: a locked vault writes nothing.
    TRY(app.state().require_unlocked());
    auto folder = chosen_backup_folder(dir);
    if (!folder) {
        auto const documents = documents_folder();
        if (!documents)
            return std::unexpected(CommandError::message("Benutzerordner nicht gefunden"));
        folder = default_backup_folder(*documents);
    }
    std::error_code error;
    // A folder that already exists is no error here; missing parents are made as well.
    std::filesystem::create_directories(*folder, error);
    if (error)
        return std::unexpected(file_error(*folder, error.value()));

    auto const target = *folder / backup_file_name(backup_timestamp(app.backup_seams().now()));
    {
        // The store stays locked just for the copy; the block releases it before the reply is
        // built.
        auto access = app.state().lock_store();
        TRY(store_backup(access.store, target, app.backup_seams().reached));
    }
    return json_reply(target.string());
}

CommandResult backup_inspect(std::string path)
{
    // Kept in a variable so that the folder lasts until the inspection is over; its destructor
    // removes it on success and failure alike.
    auto const folder = TRY(InspectionFolder::create());
    auto const summary = TRY(inspect_backup(path, folder.copy_path()));
    nlohmann::ordered_json reply;
    reply["tenants"] = summary.tenants;
    reply["folders"] = summary.folders;
    reply["connections"] = summary.connections;
    reply["credentials"] = summary.credentials;
    // An unknown time is sent as null, so the key is present in every reply.
    reply["modified"] = summary.modified ? nlohmann::ordered_json(*summary.modified) : nullptr;
    return json_reply(reply);
}

CommandResult backup_restore_notice(App& app)
{
    return optional_string_reply(app.take_restore_notice());
}

} // namespace

void register_backup_commands(CommandTable& table)
{
    // The parameter specs stand in the order of the body's own parameters: the context for app,
    // then "dir".
    table.add(make_command("backup_create", CommandKind::Sync, backup_create, param::context(),
        param::optional_local_path("dir")));
    table.add(make_command("backup_inspect", CommandKind::Sync, backup_inspect, param::local_path("path")));
    table.add(make_command(
        "backup_restore", CommandKind::Sync, backup_restore, param::context(), param::local_path("path")));
    table.add(
        make_command("backup_restore_notice", CommandKind::Sync, backup_restore_notice, param::context()));
}
