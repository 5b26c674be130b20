#include "db/db.h"

#include "db/statement.h"

#include <utility>

namespace {

constexpr int busy_timeout_ms = 5000;

} // namespace

Result<Db> Db::open(std::string const& filename)
{
    sqlite3* raw = nullptr;
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int const rc = sqlite3_open_v2(filename.c_str(), &raw, flags, nullptr);
    // SQLite hands out a handle even when opening fails; it carries the message and must be closed.
    Db db(raw);
    if (raw == nullptr)
        return std::unexpected(CoreError::db(sqlite3_errstr(rc)));
    if (rc != SQLITE_OK)
        return std::unexpected(db.last_error());
    sqlite3_extended_result_codes(raw, 1);
    if (sqlite3_busy_timeout(raw, busy_timeout_ms) != SQLITE_OK)
        return std::unexpected(db.last_error());
    // Savepoints inside a long transaction (an import) journal the pages they change; in a file
    // that journal costs a write per page and savepoint, in memory it is truncated at each release.
    TRY(db.execute("PRAGMA temp_store = MEMORY"));
    return db;
}

Result<Statement> Db::prepare(std::string_view sql)
{
    auto& slot = m_cache->slot(sql);
    if (slot.idle != nullptr)
        return Statement(handle(), std::exchange(slot.idle, nullptr), m_cache, slot);
    sqlite3_stmt* raw = nullptr;
    int const rc = sqlite3_prepare_v3(
        handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    Statement statement(handle(), raw, m_cache, slot);
    if (rc != SQLITE_OK)
        return std::unexpected(last_error());
    if (raw == nullptr)
        return std::unexpected(CoreError::db("empty statement"));
    return statement;
}

Result<void> Db::run(std::string_view sql)
{
    auto statement = TRY(prepare(sql));
    return statement.run();
}

Result<void> Db::execute(std::string_view sql)
{
    std::string const text(sql);
    char* message = nullptr;
    int const rc = sqlite3_exec(handle(), text.c_str(), nullptr, nullptr, &message);
    std::unique_ptr<char, Freer<sqlite3_free>> owned(message);
    if (rc == SQLITE_OK)
        return {};
    return std::unexpected(CoreError::db(owned ? owned.get() : sqlite3_errstr(rc)));
}

Result<void> Db::close()
{
    if (!m_handle)
        return {};
    m_cache->finalize_idle();
    if (sqlite3_close(m_handle.get()) != SQLITE_OK)
        return std::unexpected(last_error());
    // Closed: the handle is gone and must not reach sqlite3_close_v2 again.
    static_cast<void>(m_handle.release());
    return {};
}

CoreError Db::last_error() const
{
    return CoreError::db(sqlite3_errmsg(handle()));
}
