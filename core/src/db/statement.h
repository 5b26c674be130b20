#pragma once

#include "db/db.h"
#include "db/statement_cache.h"
#include "error/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A prepared statement of one Db; parameters are numbered from 1, columns from 0 as in SQLite.
// Column accessors check the storage class, so a value of another type is a Db error, not a guess.
// Released, it goes back to its connection's cache (see Db::prepare).
class Statement {
public:
    Statement(
        sqlite3* db, sqlite3_stmt* statement, std::weak_ptr<StatementCache> cache, StatementCache::Slot& slot)
        : m_db(db)
        , m_statement(statement)
        , m_cache(std::move(cache))
        , m_slot(&slot)
    {
    }
    Statement(Statement&& other) noexcept
        : m_db(other.m_db)
        , m_statement(std::exchange(other.m_statement, nullptr))
        , m_cache(std::move(other.m_cache))
        , m_slot(other.m_slot)
    {
    }
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    ~Statement();

    Result<void> bind(int index, std::string_view text);
    Result<void> bind(int index, std::int64_t value);
    // An absent value binds NULL. A template, so a plain text never converts into an optional.
    template <typename T>
    Result<void> bind(int index, std::optional<T> const& value)
    {
        if (!value)
            return bind_null(index);
        return bind(index, *value);
    }
    Result<void> bind_blob(int index, std::optional<std::span<std::uint8_t const>> bytes);
    Result<void> bind_null(int index);

    // True while a row is available, false once the statement is done.
    Result<bool> step();
    // Runs a statement that returns no rows.
    Result<void> run();
    // Clears the bindings' results so the statement can run again with new parameters.
    Result<void> reset();

    int column_type(int column) const;
    Result<std::string> column_text(int column) const;
    Result<std::optional<std::string>> column_optional_text(int column) const;
    Result<std::int64_t> column_int(int column) const;
    Result<std::optional<std::int64_t>> column_optional_int(int column) const;
    Result<std::optional<std::vector<std::uint8_t>>> column_optional_blob(int column) const;

private:
    Result<void> check(int rc) const;
    CoreError type_error(int column, char const* expected) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    std::weak_ptr<StatementCache> m_cache;
    StatementCache::Slot* m_slot;
};
