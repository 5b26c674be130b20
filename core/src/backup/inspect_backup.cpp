#include "backup/backup.h"

#include "db/statement.h"
#include "inventory/inventory.h"
#include "store/store.h"
#include "vault/vault_constants.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

CoreError not_a_backup()
{
    return CoreError::invalid("Die Datei ist keine Olvande-Sicherung.");
}

// quick_check answers one row "ok" for a sound file, else one row per problem; a file too damaged
// to be read fails the statement itself.
bool passes_quick_check(Store& store)
{
    auto statement = store.db().prepare("PRAGMA quick_check");
    if (!statement || !statement->step().value_or(false))
        return false;
    auto const answer = statement->column_text(0);
    return answer && *answer == "ok";
}

Result<BackupSummary> examine(std::filesystem::path const& copy)
{
    // Before anything of the file runs: a trigger, view, table or index of its own would act on the
    // live data once restored, or hold up whoever reads it.
    auto const schema = check_own_schema(copy);
    if (!schema || *schema == SchemaCheck::Foreign)
        return std::unexpected(not_a_backup());
    if (*schema == SchemaCheck::Newer)
        return std::unexpected(
            CoreError::invalid("Die Sicherung stammt aus einer neueren Version von Olvande und "
                               "kann mit dieser Version nicht übernommen werden."));
    auto opened = store_open(copy);
    if (!opened)
        return std::unexpected(not_a_backup());
    auto& store = *opened;
    if (!passes_quick_check(store))
        return std::unexpected(not_a_backup());
    if (!TRY(store_meta_get(store, meta_wrapped_key)))
        return std::unexpected(CoreError::invalid("Die Sicherung enthält keinen Tresor."));
    auto const tree = TRY(store_load_tree(store));
    BackupSummary summary;
    summary.tenants = tree.tenants.size();
    summary.folders = tree.folders.size();
    summary.connections = tree.connections.size();
    summary.credentials = tree.credentials.size();
    return summary;
}

// The last-write time of the file a link points to, in whole milliseconds; none before 1970.
std::optional<std::int64_t> modified_millis(std::filesystem::path const& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

void remove_companions(std::filesystem::path const& copy)
{
    for (char const* ending : { "-wal", "-shm" }) {
        auto companion = copy;
        companion += ending;
        ::unlink(companion.c_str());
    }
}

} // namespace

Result<BackupSummary> inspect_backup(std::filesystem::path const& file, std::filesystem::path const& copy)
{
    Result<BackupSummary> summary = std::unexpected(not_a_backup());
    {
        auto private_copy = TRY(PrivateFile::copy_of(file, copy));
        // The store on the copy is closed when examine returns, before the copy goes.
        summary = examine(private_copy.path());
    }
    remove_companions(copy);
    if (!summary)
        return summary;
    summary->modified = modified_millis(file);
    return summary;
}
