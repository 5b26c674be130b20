/*
 * Gives tests a store on a real database file and helpers that turn a failed Result into an
 * exception, so test bodies can use values directly. The query helpers prepare a statement, take
 * one step and read column 0 of the first row, and StoreFixture builds its row counts and revision
 * lookups on them.
 */
#pragma once

#include "db/db.h"
#include "db/statement.h"
#include "store/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-test-XXXXXX").native();
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after
        // this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        // With an error_code, a failed removal is reported there and does not throw from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Unwraps a Result in a test, failing with the error's text.
template <typename T>
T expect_ok(Result<T> result)
{
    if (!result)
        throw std::runtime_error(core_error_text(result.error()));
    // A Result<void> has no value to return, so its check above is all that happens.
    if constexpr (!std::is_void_v<T>)
        return std::move(result).value();
}

inline std::int64_t query_int(Db& db, std::string const& sql)
{
    auto statement = expect_ok(db.prepare(sql));
    if (!expect_ok(statement.step()))
        throw std::runtime_error("no row: " + sql);
    return expect_ok(statement.column_int(0));
}

inline std::string query_text(Db& db, std::string const& sql)
{
    auto statement = expect_ok(db.prepare(sql));
    if (!expect_ok(statement.step()))
        throw std::runtime_error("no row: " + sql);
    return expect_ok(statement.column_text(0));
}

// A store on a real database file in a fresh folder.
class StoreFixture : public testing::Test {
protected:
    std::int64_t count(std::string const& sql) { return query_int(m_store.db(), "SELECT count(*) " + sql); }
    std::int64_t revision(std::string const& table, std::string const& id)
    {
        return query_int(m_store.db(), "SELECT revision FROM " + table + " WHERE id = '" + id + "'");
    }
    std::int64_t change_rows() { return count("FROM change_log"); }
    void execute(std::string const& sql) { expect_ok(m_store.db().execute(sql)); }

    // The order matters: m_store is opened inside m_dir, and is destroyed before the folder is
    // removed.
    TempDir m_dir;
    Store m_store = expect_ok(store_open(m_dir.path() / "vantorel.db"));
};
