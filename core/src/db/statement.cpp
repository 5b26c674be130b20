/*
 * Binds parameters, steps through rows and reads typed columns of one prepared SQLite statement,
 * turning failures into Db errors. A caller binds, steps and reads the current row, then resets to
 * run again. On destruction the cleaned statement is parked in its cache slot, where Db::prepare
 * picks it up for the same text.
 */
#include "db/statement.h"

#include <fmt/format.h>

namespace {

char const* storage_class_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "INTEGER";
    case SQLITE_FLOAT:
        return "REAL";
    case SQLITE_TEXT:
        return "TEXT";
    case SQLITE_BLOB:
        return "BLOB";
    default:
        return "NULL";
    }
}

} // namespace

Statement::~Statement()
{
    // Null after a move, and also when Db::prepare failed to compile the text or found no
    // statement in it.
    if (m_statement == nullptr)
        return;
    // Reset now rather than on reuse: a statement left part-way through its rows would keep its read
    // transaction open. Its bindings go too; they may hold sealed secrets.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    // The cache is held weakly because a statement may outlive its Db. The slot is reached only
    // after this lock succeeds, as it goes away with the cache.
    auto const cache = m_cache.lock();
    // A statement of the same text came back first (nested use), or the connection is gone.
    if (!cache || m_slot->idle != nullptr) {
        // This still works after the Db is gone: sqlite3_close_v2 keeps the connection alive until
        // its last statement is finalized.
        sqlite3_finalize(m_statement);
        return;
    }
    m_slot->idle = m_statement;
}

Result<void> Statement::check(int rc) const
{
    if (rc == SQLITE_OK)
        return {};
    return std::unexpected(CoreError::db(sqlite3_errmsg(m_db)));
}

CoreError Statement::type_error(int column, char const* expected) const
{
    char const* name = sqlite3_column_name(m_statement, column);
    return CoreError::db(fmt::format("invalid column type {} at index {}, name {}, expected {}",
        storage_class_name(column_type(column)), column, name ? name : "?", expected));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not outlive the call.
Result<void> Statement::bind(int index, std::string_view text)
{
    return check(
        sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, std::int64_t value)
{
    return check(sqlite3_bind_int64(m_statement, index, value));
}

Result<void> Statement::bind_blob(int index, std::optional<std::span<std::uint8_t const>> bytes)
{
    if (!bytes)
        return bind_null(index);
    // A zero-length blob must stay a blob, not turn into NULL, so it gets a non-null pointer.
    static std::uint8_t const empty = 0;
    void const* data = bytes->empty() ? &empty : bytes->data();
    return check(sqlite3_bind_blob64(m_statement, index, data, bytes->size(), SQLITE_TRANSIENT));
}

Result<void> Statement::bind_null(int index)
{
    return check(sqlite3_bind_null(m_statement, index));
}

Result<bool> Statement::step()
{
    int const rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return std::unexpected(CoreError::db(sqlite3_errmsg(m_db)));
}

Result<void> Statement::run()
{
    // Rows are stepped over and dropped, so the statement runs to its end even if it yields some.
    while (TRY(step())) { }
    return {};
}

Result<void> Statement::reset()
{
    // sqlite3_reset repeats the last step's error, which step() has already reported.
    sqlite3_reset(m_statement);
    // A parameter not bound again is NULL in the next run instead of keeping its old value.
    return check(sqlite3_clear_bindings(m_statement));
}

int Statement::column_type(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

Result<std::string> Statement::column_text(int column) const
{
    // Checked before reading, because sqlite3_column_text would convert a number to text instead
    // of failing.
    if (column_type(column) != SQLITE_TEXT)
        return std::unexpected(type_error(column, "TEXT"));
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr)
        return std::unexpected(CoreError::db(sqlite3_errmsg(m_db)));
    // Asked after the text was fetched, so it counts the UTF-8 bytes; an embedded NUL does not cut
    // the string short.
    int const size = sqlite3_column_bytes(m_statement, column);
    return std::string(text, static_cast<std::size_t>(size));
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const
{
    if (column_type(column) == SQLITE_NULL)
        return std::nullopt;
    return TRY(column_text(column));
}

Result<std::int64_t> Statement::column_int(int column) const
{
    if (column_type(column) != SQLITE_INTEGER)
        return std::unexpected(type_error(column, "INTEGER"));
    return sqlite3_column_int64(m_statement, column);
}

Result<std::optional<std::int64_t>> Statement::column_optional_int(int column) const
{
    if (column_type(column) == SQLITE_NULL)
        return std::nullopt;
    return TRY(column_int(column));
}

Result<std::optional<std::vector<std::uint8_t>>> Statement::column_optional_blob(int column) const
{
    int const type = column_type(column);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (type != SQLITE_BLOB)
        return std::unexpected(type_error(column, "BLOB"));
    auto const* data = static_cast<std::uint8_t const*>(sqlite3_column_blob(m_statement, column));
    int const size = sqlite3_column_bytes(m_statement, column);
    // For a zero-length blob SQLite returns a null pointer and size 0, which gives an empty
    // vector, distinct from the nullopt of NULL.
    return std::vector<std::uint8_t>(data, data + size);
}
