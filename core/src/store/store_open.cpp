#include "store/store.h"

#include "db/savepoint.h"
#include "db/statement.h"
#include "handle/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Creates every missing folder of `folder` with mode 0700: the data folder holds the vault.
Result<void> create_private_folders(std::filesystem::path const& folder)
{
    std::vector<std::filesystem::path> missing;
    for (auto current = folder; !current.empty(); current = current.parent_path()) {
        struct stat info { };
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return std::unexpected(CoreError::io_from_errno(ENOTDIR));
            break;
        }
        if (errno != ENOENT)
            return std::unexpected(CoreError::io_from_errno(errno));
        missing.push_back(current);
        if (current == current.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(CoreError::io_from_errno(errno));
    }
    return {};
}

// SQLite would create the file with mode 0644, and gives -wal and -shm the mode of the database file,
// so a missing file is created 0600 first. A failure here is left to SQLite's open to report.
void create_private_file(std::filesystem::path const& path)
{
    UniqueFd const created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

Result<std::int64_t> read_user_version(Db& db)
{
    auto statement = TRY(db.prepare("PRAGMA user_version"));
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::db("PRAGMA user_version returned no row"));
    return statement.column_int(0);
}

Result<void> run_missing_scripts(Db& db, std::int64_t version)
{
    if (version < 0 || version >= schema_version)
        return {};
    auto savepoint = TRY(Savepoint::open(db));
    for (auto n = version + 1; n <= schema_version; ++n) {
        TRY(db.execute(schema_scripts[static_cast<std::size_t>(n - 1)]));
        TRY(db.execute("PRAGMA user_version = " + std::to_string(n)));
    }
    return savepoint.commit();
}

} // namespace

Result<Store> store_migrate(Db db)
{
    // An in-memory database answers "memory" and keeps it; that is no error.
    TRY(db.execute("PRAGMA journal_mode = WAL"));
    TRY(db.execute("PRAGMA foreign_keys = ON"));
    auto const version = TRY(read_user_version(db));
    TRY(run_missing_scripts(db, version));
    return Store(std::move(db));
}

Result<Store> store_open(std::filesystem::path const& path)
{
    std::error_code error;
    // Absolute, so that a relative name such as "file:x.db" is never taken for a URI.
    auto const absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::unexpected(CoreError::io_from_errno(error.value()));
    TRY(create_private_folders(absolute.parent_path()));
    create_private_file(absolute);
    auto db = TRY(Db::open(absolute.native()));
    return store_migrate(std::move(db));
}

Result<Store> store_open_memory()
{
    auto db = TRY(Db::open(":memory:"));
    return store_migrate(std::move(db));
}
